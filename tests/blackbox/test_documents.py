"""The documents against the built tools: every table of the README and of
both manual pages (man/*.1.in) that says what a tool does, and the exit
statuses --help prints, are run on this platform. A table that cannot be
found or read fails, so that removing or mangling one is noticed. The manual
pages are the reference: what the README says of a tool (its section, its
column of the exit statuses) must be said in the manual page's words."""

import os
import re

from harness import Scratch, parse_tools, run_checks, write_file

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")
README = os.path.join(ROOT, "README.md")

# A required line of any content, in the level tables.
ANY = "one line of any content"


def read_text(path):
    with open(path, encoding="utf-8") as f:
        return f.read()


# ---------------------------------------------------------------- README.md


def markdown_cells(line):
    """The cells of a table line, split at the pipes outside code spans."""
    cells, cell, code = [], "", False
    for c in line.strip().strip("|"):
        if c == "`":
            code = not code
        if c == "|" and not code:
            cells.append(cell.strip())
            cell = ""
        else:
            cell += c
    return cells + [cell.strip()]


def readme_tables():
    """Every table of the README as (heading, header cells, rows of cells),
    the cells as written (markup kept); fenced code is skipped."""
    lines = read_text(README).split("\n")
    tables, heading, fenced = [], "", False
    i = 0
    while i < len(lines):
        line = lines[i]
        if line.startswith("```"):
            fenced = not fenced
        elif not fenced and line.startswith("#"):
            heading = line.lstrip("#").strip()
        elif (not fenced and line.startswith("|") and i + 1 < len(lines)
              and re.fullmatch(r"\|(\s*:?-+:?\s*\|)+\s*", lines[i + 1])):
            header = markdown_cells(line)
            rows = []
            i += 2
            while i < len(lines) and lines[i].startswith("|"):
                rows.append(markdown_cells(lines[i]))
                i += 1
            tables.append((heading, header, rows))
            continue
        i += 1
    return tables


def plain(cell):
    return cell.replace("`", "").replace("*", "").strip()


def readme_table(heading, first_header):
    """The rows of the one README table under heading whose first header
    cell is first_header; fails if there is not exactly one."""
    found = [(header, rows) for h, header, rows in readme_tables()
             if h == heading and plain(header[0]) == first_header]
    assert len(found) == 1, "README.md: %d tables headed %r under %r, want one" % (
        len(found), first_header, heading)
    header, rows = found[0]
    assert rows, "README.md: the table headed %r has no rows" % first_header
    for row in rows:
        assert len(row) == len(header), "README.md: row %r does not fit the header %r" % (row, header)
    return header, rows


# ------------------------------------------------------------ manual pages

# Macros that set their arguments in fonts: alone, each argument is set as
# it is and joined with spaces; alternating, the arguments are joined.
FONT_MACROS = {"B", "I", "R", "SB", "SM"}
ALTERNATING_MACROS = {"BR", "RB", "IR", "RI", "BI", "IB"}
# Requests that end a paragraph, a list item or a list.
BREAKS = {"TP", "PP", "P", "LP", "IP", "HP", "SH", "SS", "RS", "RE", "EX", "EE", "TS", "TE"}
NAMED_CHARACTERS = {"lq": "\u201c", "rq": "\u201d", "aq": "'", "dq": '"', "em": "\u2014",
                    "en": "\u2013", "oq": "\u2018", "cq": "\u2019"}


def unescape(text):
    """Plain text for troff text: named characters, \\- and \\e as what they
    print, font changes and \\& dropped. An escape not known here stays as
    written, so that text holding it matches nothing."""
    def one(m):
        e = m.group(1)
        if e.startswith("f"):
            return ""
        if e.startswith("("):
            return NAMED_CHARACTERS.get(e[1:], m.group(0))
        if e.startswith("[") and e[1:-1] in NAMED_CHARACTERS:
            return NAMED_CHARACTERS[e[1:-1]]
        return {"-": "-", "e": "\\", "&": "", " ": " ", "~": " ", "|": "", "^": "", "c": ""}.get(e, m.group(0))
    return re.sub(r"\\(f(?:\(..|\[[^]]*\]|.)|\(..|\[[^]]*\]|.)", one, text)


def macro_arguments(rest):
    """The arguments of a request: words, or "quoted" with "" for a quote."""
    args, i = [], 0
    rest = rest.replace("\\ ", "\0")
    while i < len(rest):
        if rest[i] in " \t":
            i += 1
        elif rest[i] == '"':
            i += 1
            arg = ""
            while i < len(rest):
                if rest[i] == '"' and rest[i + 1:i + 2] == '"':
                    arg, i = arg + '"', i + 2
                elif rest[i] == '"':
                    i += 1
                    break
                else:
                    arg, i = arg + rest[i], i + 1
            args.append(arg)
        else:
            end = len(rest)
            for stop in " \t":
                at = rest.find(stop, i)
                end = at if 0 <= at < end else end
            args.append(rest[i:end])
            i = end
    return [a.replace("\0", "\\ ") for a in args]


class ManPage:
    """A manual page's source as a list of (request, arguments) for request
    lines and (None, text) for text lines; comments are dropped."""

    def __init__(self, tool):
        self.name = "man/%s.1.in" % tool
        self.lines = []
        for line in read_text(os.path.join(ROOT, self.name)).split("\n"):
            if re.match(r"^[.'][ \t]*\\\"", line) or line in (".", "'"):
                continue
            m = re.match(r"^[.'][ \t]*([A-Za-z]+)[ \t]*(.*)$", line)
            if m:
                self.lines.append((m.group(1), macro_arguments(m.group(2))))
            else:
                self.lines.append((None, line))

    @staticmethod
    def text_of(entry):
        """The printed text of one line; None for a request that prints
        none of its own."""
        request, value = entry
        if request is None:
            return unescape(value)
        if request in FONT_MACROS:
            return unescape(" ".join(value))
        if request in ALTERNATING_MACROS:
            return unescape("".join(value))
        return None

    def section(self, name):
        """The lines of section name (.SH); fails if it is missing."""
        start = [i for i, (r, a) in enumerate(self.lines) if r == "SH" and " ".join(a) == name]
        assert len(start) == 1, "%s: %d sections %r, want one" % (self.name, len(start), name)
        end = start[0] + 1
        while end < len(self.lines) and self.lines[end][0] != "SH":
            end += 1
        return self.lines[start[0] + 1:end]

    def tagged_lists(self, lines):
        """The .TP lists in lines: for each, (text before it since the last
        break, [(tag, body)...])."""
        lists, before, i = [], [], 0
        while i < len(lines):
            request = lines[i][0]
            if request != "TP":
                text = self.text_of(lines[i])
                if text is not None:
                    before.append(text)
                elif request in BREAKS:
                    before = []
                i += 1
                continue
            items = []
            while i < len(lines) and lines[i][0] == "TP":
                assert i + 1 < len(lines), "%s: .TP without a tag" % self.name
                tag = self.text_of(lines[i + 1])
                assert tag is not None, "%s: .TP tag %r is no text" % (self.name, lines[i + 1])
                body = []
                i += 2
                while i < len(lines) and lines[i][0] not in BREAKS:
                    text = self.text_of(lines[i])
                    if text is not None:
                        body.append(text)
                    i += 1
                items.append((tag.strip(), " ".join(body).strip()))
            lists.append((" ".join(before), items))
            before = []
        return lists

    def examples(self):
        """The text of every .EX ... .EE block, as lists of lines."""
        blocks, block = [], None
        for request, value in self.lines:
            if request == "EX":
                block = []
            elif request == "EE" and block is not None:
                blocks.append(block)
                block = None
            elif block is not None and request is None:
                block.append(unescape(value))
        return blocks


# ------------------------------------------------------- the line-end table


def line_end(words, where):
    names = words.split()
    assert names and all(n in ("CR", "LF") for n in names), "%s: %r is no line end" % (where, words)
    return "".join("\r" if n == "CR" else "\n" for n in names).encode()


def line_end_rows(header, rows, where):
    """{input line end: {platform: output line end}} from a table whose first
    column is the input and whose other columns name their platform."""
    columns = {}
    for i, cell in enumerate(header[1:], 1):
        platform = [p for p in ("windows", "linux") if p in plain(cell).lower()]
        assert len(platform) == 1, "%s: column %r names no one platform" % (where, cell)
        columns[platform[0]] = i
    assert sorted(columns) == ["linux", "windows"], "%s: columns %r, want Windows and Linux" % (where, header)
    table = {}
    for row in rows:
        given = plain(row[0])
        line_end(given, where)
        assert given not in table, "%s: %r twice" % (where, given)
        table[given] = {p: plain(row[i]) for p, i in columns.items()}
    # The rows that tell the platforms apart must stay.
    for needed in ("LF", "CR LF", "CR CR LF"):
        assert needed in table, "%s: no row for %s" % (where, needed)
    return table


def man_line_ends():
    page = ManPage("eolmend")
    found = []
    for block in page.examples():
        lines = [l for l in block if l.strip()]
        cells = [re.split(r"\s{2,}", l.strip()) for l in lines]
        if cells and cells[0][0].lower() == "input" and len(cells[0]) == 3:
            found.append(cells)
    assert len(found) == 1, "%s: %d line-end tables (.EX, headed input), want one" % (page.name, len(found))
    header, rows = found[0][0], found[0][1:]
    assert rows and all(len(r) == len(header) for r in rows), "%s: line-end rows %r" % (page.name, rows)
    return line_end_rows(header, rows, page.name)


def line_end_checks(tool):
    def holds(where, read_table):
        def check():
            for given, outputs in read_table().items():
                # Two lines, so that a fault on any but the last line shows.
                data = b"one" + line_end(given, where) + b"two" + line_end(given, where)
                end = line_end(outputs[tool.platform], where)
                want = b"one" + end + b"two" + end
                with Scratch() as d:
                    write_file(d, "in.txt", data)
                    status, out, err = tool.run(["in.txt", "out.txt"], d)
                    assert (status, out, err) == (0, b"", b""), "%s: status %d stderr %r" % (given, status, err)
                    with open(os.path.join(d, "out.txt"), "rb") as f:
                        got = f.read()
                assert got == want, "%s: row %s says %r, the tool wrote %r" % (where, given, want, got)
        return check

    return [("eolmend: eolmend.1's line-end table holds", holds("man/eolmend.1.in", man_line_ends))]


# ------------------------------------------------------------ LEVEL tables


def level_key(words, where):
    """"1", "2" or "other" for a level cell or tag; with "empty" in it, the
    empty argument is among the others."""
    words = plain(words)
    if re.fullmatch(r"\d", words):
        return words
    assert re.search(r"\b(else|other)\b", words), "%s: level %r is no level" % (where, words)
    return "other"


def man_levels():
    page = ManPage("zeroscan")
    lists = [(before, items) for before, items in page.tagged_lists(page.section("DESCRIPTION"))
             if items and items[0][0] == "1"]
    assert len(lists) == 1, "%s: %d level lists (.TP, first tag 1), want one" % (page.name, len(lists))
    before, items = lists[0]
    # The line that the listed lines follow is the last literal before it.
    first = re.findall("\u201c([^\u201d]+)\u201d", before)
    assert first, "%s: no line named before the level list: %r" % (page.name, before)
    levels = {}
    for tag, body in items:
        lines = [first[-1]]
        for literal, _ in re.findall("\u201c([^\u201d]+)\u201d|(%s)" % ANY, body):
            lines.append(literal or ANY)
        levels[level_key(tag, page.name)] = (lines, "empty" in tag)
    return levels


def level_arguments(key, empty):
    """The LEVEL arguments a row stands for: its first character alone and
    followed by others; for the other levels, some that hold 1 or 2 after
    another first character."""
    if key != "other":
        return [key, key + "3"]
    return ["3", "x", "x1", "x2", "32"] + ([""] if empty else [])


def level_checks(tool):
    def report(lines):
        return b"".join((b"Conformance checker summary" if l == ANY else l.encode()) + b"\n" for l in lines)

    def holds(where, read_levels):
        def check():
            levels = read_levels()
            assert sorted(levels) == ["1", "2", "other"], "%s: levels %r" % (where, sorted(levels))
            for key, (lines, empty) in levels.items():
                cases = [(report(lines), 0, "as listed")]
                for i in range(len(lines)):
                    cases.append((report(lines[:i] + lines[i + 1:]), 1, "without %r" % lines[i]))
                for i in range(1, len(lines)):
                    cases.append((report(lines[:i] + ["not a count"] + lines[i:]), 1,
                                  "with a line before %r" % lines[i]))
                with Scratch() as d:
                    for data, want, what in cases:
                        write_file(d, "report.txt", data)
                        for level in level_arguments(key, empty):
                            got = tool.run(["report.txt", level], d)
                            assert got == (want, b"", b""), "%s: level %r, report %s: status %d, want %d" % (
                                where, level, what, got[0], want)
        return check

    return [("zeroscan: zeroscan.1's level list holds", holds("man/zeroscan.1.in", man_levels))]


# ---------------------------------------------------- exit status tables


def readme_statuses(tool_name):
    """The tool's column of the README's one table of exit statuses."""
    header, rows = readme_table("Exit status", "exit status")
    columns = [i for i, cell in enumerate(header) if plain(cell) == tool_name]
    assert len(columns) == 1, "README.md: exit status columns %r, want one for %s" % (header, tool_name)
    statuses = {int(plain(r[0])): plain(r[columns[0]]) for r in rows}
    assert all(statuses.values()), "README.md: an empty meaning for %s: %r" % (tool_name, statuses)
    return statuses


def man_statuses(tool_name):
    page = ManPage(tool_name)
    lists = page.tagged_lists(page.section("EXIT STATUS"))
    assert lists, "%s: EXIT STATUS has no .TP list" % page.name
    items = lists[0][1]
    assert all(re.fullmatch(r"\d+", t) for t, _ in items), "%s: exit statuses %r" % (page.name, items)
    return {int(t): b for t, b in items}


def help_statuses(tool):
    """The "Exit status:" block of --help: "  N  meaning", continued on
    lines indented further."""
    with Scratch() as d:
        status, out, err = tool.run(["--help"], d)
    assert (status, err) == (0, b""), "--help: status %d stderr %r" % (status, err)
    lines = out.decode("utf-8").replace("\r\n", "\n").split("\n")
    assert "Exit status:" in lines, "--help prints no \"Exit status:\" block"
    rows = {}
    last = None
    for line in lines[lines.index("Exit status:") + 1:]:
        m = re.match(r"^  (\d+)  (\S.*)$", line)
        if m:
            last = int(m.group(1))
            rows[last] = m.group(2)
        elif last is not None and re.match(r"^ {5,}\S", line):
            rows[last] += " " + line.strip()
        else:
            break
    assert rows, "--help: no statuses under \"Exit status:\""
    return rows


# What is printed, as a meaning tells it.
def check_printed(meaning, name, out, err, where):
    m = meaning.lower()
    lines = err.decode("utf-8", "replace").splitlines()
    if "nothing is printed" in m:
        assert (out, err) == (b"", b""), "%s: %r says nothing is printed: stdout %r stderr %r" % (
            where, meaning, out, err)
    if "usage line" in m:
        assert out == b"" and len(lines) == 1 and lines[0].startswith("%s: usage: " % name), \
            "%s: %r: stderr %r" % (where, meaning, err)
    elif re.search(r"one (line|message) on standard error", m):
        assert out == b"" and len(lines) == 1 and lines[0].startswith("%s: " % name), \
            "%s: %r: stderr %r" % (where, meaning, err)


UTF16_INPUT = b"\xff\xfea\x00\r\x00\n\x00"
MENDABLE = b"a\r\r\nb\r\n"
GOOD_REPORT = b"0 parser errors\n0 parser warnings\nsummary\n0 conformance checker errors\n"

# (what happens, pattern the meaning of the status it ends with must hold,
# arguments, files, POSIX only). A pattern is matched against the meaning in
# lower case.
EOLMEND_CASES = [
    ("a copy", r"whole output was written", ["in.txt", "out.txt"], {"in.txt": MENDABLE}, False),
    ("a missing input", r"not be opened", ["missing.txt", "out.txt"], {}, False),
    ("a UTF-16 input", r"utf-16", ["in.txt", "out.txt"], {"in.txt": UTF16_INPUT}, False),
    ("the input as output", r"output is (the same file as )?(the )?input", ["in.txt", "in.txt"],
     {"in.txt": MENDABLE}, False),
    # Wine opens the host's /dev/full as it is.
    ("a full disk", r"not be [a-z, ]*written", ["in.txt", "/dev/full"], {"in.txt": MENDABLE * 1000}, False),
    ("one argument", r"fewer than two arguments", ["in.txt"], {"in.txt": MENDABLE}, False),
    ("no argument", r"fewer than two arguments", [], {}, False),
]
ZEROSCAN_CASES = [
    ("a passing report", r"^pass\b", ["report.txt", "3"], {"report.txt": GOOD_REPORT}, False),
    ("a failing report", r"^fail\b", ["report.txt", "3"], {"report.txt": GOOD_REPORT[:32]}, False),
    ("a missing report", r"cannot be opened", ["missing.txt", "3"], {}, False),
    # Standard output is a file opened for writing alone: reading it fails.
    ("a report that cannot be read", r"cannot be (opened or )?read", ["/dev/stdout", "3"], {}, True),
    ("one argument", r"fewer than two arguments", ["report.txt"], {"report.txt": GOOD_REPORT}, False),
]


def status_checks(name, tool, cases):
    def holds(where, read_rows):
        def check():
            rows = read_rows()
            given = set()
            for what, pattern, args, files, posix_only in cases:
                if posix_only and tool.platform == "windows":
                    continue
                with Scratch() as d:
                    for file_name, data in files.items():
                        write_file(d, file_name, data)
                    status, out, err = tool.run(args, d)
                given.add(status)
                assert status in rows, "%s: %s ends with status %d, which it does not list" % (where, what, status)
                meaning = rows[status]
                assert re.search(pattern, meaning.lower()), "%s: %s ends with status %d, whose %r does not tell it" % (
                    where, what, status, meaning)
                check_printed(meaning, name, out, err, "%s, %s" % (where, what))
            assert set(rows) <= given, "%s lists statuses %r; the tool gave %r" % (where, sorted(rows), sorted(given))
        return check

    def agree():
        readme, man = readme_statuses(name), man_statuses(name)
        assert sorted(readme) == sorted(man), "README.md lists %r, %s.1 %r" % (sorted(readme), name, sorted(man))
        for status, meaning in readme.items():
            assert clause(meaning) in clause(man[status]), \
                "README.md: status %d of %s, %r, is not in %s.1's words: %r" % (status, name, meaning, name, man[status])

    return [
        ("%s: README.md's exit statuses hold" % name, holds("README.md", lambda: readme_statuses(name))),
        ("%s: %s.1's exit statuses hold" % (name, name), holds("man/%s.1.in" % name, lambda: man_statuses(name))),
        ("%s: --help's exit statuses hold" % name, holds("--help", lambda: help_statuses(tool))),
        ("%s: README.md's exit statuses say what %s.1 says" % (name, name), agree),
    ]


# ------------------------------------------- the README in the pages' words


def words(text):
    """Text as a reader compares it: no markup or quotes, one case, single
    spaces."""
    text = re.sub(r"\[([^]]*)\]\([^)]*\)", r"\1", text)
    text = re.sub("[`*\"\u201c\u201d]", "", text)
    return re.sub(r"\s+", " ", text).strip().lower()


def clause(text):
    """A meaning as a table cell says it: the words, asides in parentheses
    left out, sentences joined by semicolons."""
    text = re.sub(r"\s*\([^()]*\)", "", words(text))
    return re.sub(r"\.( |$)", r";\1", text).rstrip(";")


def readme_prose(heading):
    """The paragraphs of the README section under heading (fenced code and
    tables left out), as sentences; fails if the section is missing."""
    lines = read_text(README).split("\n")
    starts = [i for i, l in enumerate(lines) if l.startswith("#") and l.lstrip("#").strip() == heading]
    assert len(starts) == 1, "README.md: %d sections %r, want one" % (len(starts), heading)
    text, fenced = [], False
    for line in lines[starts[0] + 1:]:
        if line.startswith("```"):
            fenced = not fenced
        elif not fenced and line.startswith("#"):
            break
        elif not fenced and not line.startswith("|"):
            text.append(line)
    return [s for s in re.split(r"(?<=\.)\s+", " ".join(text)) if s.strip()]


def man_text(tool_name):
    page = ManPage(tool_name)
    return words(" ".join(t for t in map(ManPage.text_of, page.lines) if t is not None))


def readme_words_checks(tool_name):
    """What the README tells of a tool, under its heading, is told in the
    manual page: each of its sentences is in the page, word for word."""
    def check():
        sentences = readme_prose(tool_name)
        assert len(sentences) >= 3, "README.md: the %s section tells %d sentences: %r" % (
            tool_name, len(sentences), sentences)
        page = man_text(tool_name)
        missing = [s for s in sentences if words(s) not in page]
        assert not missing, "README.md's %s section says what %s.1 does not, in its words: %r" % (
            tool_name, tool_name, missing)
    return [("%s: README.md tells it in %s.1's words" % (tool_name, tool_name), check)]


def main():
    tools, only = parse_tools()
    eolmend, zeroscan = tools["eolmend"], tools["zeroscan"]
    checks = line_end_checks(eolmend) + level_checks(zeroscan)
    checks += status_checks("eolmend", eolmend, EOLMEND_CASES)
    checks += status_checks("zeroscan", zeroscan, ZEROSCAN_CASES)
    checks += readme_words_checks("eolmend") + readme_words_checks("zeroscan")
    run_checks(checks, only)


if __name__ == "__main__":
    main()
