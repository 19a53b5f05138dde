"""Black-box tests of zeroscan --explain: every case of test_zeroscan's
table run with and without it, the exit status the same; then a table of
the ways a report fails, each with the line the explanation must name."""

import os
import re
import resource
import subprocess

from harness import Scratch, parse_tools, peak_memory, run_checks, write_file
from test_zeroscan import BLOCK, CASES, C, E, GOOD, W, crlf, utf16, utf32

LINE = re.compile(r"^report\.txt:([1-9][0-9]*): \S")


def out_line(tool, out):
    """The one line on standard output, without its line end."""
    end = b"\r\n" if tool.platform == "windows" else b"\n"
    assert out.endswith(end) and out.count(b"\n") == 1, "stdout is not one line: %r" % out
    return out[:-len(end)].decode("utf-8")


def case_check(tool, report, levels, expected):
    def check():
        with Scratch() as d:
            write_file(d, "report.txt", report)
            for level in levels:
                plain = tool.run(["report.txt", level], d)
                status, out, err = tool.run(["--explain", "report.txt", level], d)
                assert plain == (expected, b"", b""), "level %r: plain run %r, want %d" % (level, plain[:1], expected)
                assert (status, err) == (expected, b""), "level %r: --explain status %d (plain %d) stderr %r" % (
                    level, status, expected, err)
                line = out_line(tool, out)
                assert LINE.match(line), "level %r: %r" % (level, line)
                assert line.split(": ", 1)[1].startswith("passes ") == (expected == 0), "level %r: %r" % (level, line)
    return check


# (name, report, level, line named, text the explanation holds after
# "report.txt:LINE: ", linux, windows where they differ). A report of None
# is a folder named report.txt.
LEVEL2 = "level 2 needs \"0 parser warnings\" here, after \"0 parser errors\" on line %d"
FULL_CONFORMANCE = ("the full check needs \"0 conformance checker errors\" here, two lines after "
                    "\"0 parser warnings\" on line %d")
KINDS = [
    ("no errors line", b"head\nParsing a.html\n2 parser errors\n1 parser error\n", "1", 3,
     "no line begins with \"0 parser errors\" (4 lines read; line 3 reports parser errors)"),
    ("no errors line, none reports errors", b"head\n\n0 parser\n10 parsers errors\nlast", "1", 5,
     "no line begins with \"0 parser errors\" (5 lines read, none reports parser errors)"),
    # A count line in the singular, or with a leading zero, is no "0 parser
    # errors" line, but it does report parser errors.
    ("no errors line, a count that begins with 0", b"head\n0 parser error\n00 parser errors\n", "1", 2,
     "no line begins with \"0 parser errors\" (3 lines read; line 2 reports parser errors)"),
    ("empty report", b"", "3", 1, "no line begins with \"0 parser errors\" (0 lines read, none reports parser errors)"),
    ("no errors line, a count without its number", b" parser errors\n", "1", 1,
     "no line begins with \"0 parser errors\" (1 line read, none reports parser errors)"),
    ("warnings line wrong", b"head\n" + E + b"2 parser warnings\n", "2", 3,
     LEVEL2 % 2 + "; the line reads \"2 parser warnings\""),
    ("warnings line missing", b"head\n" + E, "2", 3, LEVEL2 % 2 + ", but the report ends"),
    ("unterminated errors line, warnings missing", b"head\n0 parser errors", "x", 3, None),
    ("warnings line empty", b"head\n" + E + b"\n" + W, "2", 3, LEVEL2 % 2 + "; the line reads \"\""),
    ("report ends after the errors line", E, "3", 2, "the full check needs \"0 parser warnings\" here"),
    ("report ends before the ignored line", E + W, "3", 3,
     "the full check needs a line here, then \"0 conformance checker errors\", but the report ends"),
    ("report ends after the ignored line", b"a\nb\n" + E + W + b"summary\n", "3", 6,
     FULL_CONFORMANCE % 4 + ", but the report ends"),
    ("report ends in the ignored line", E + W + b"summary", "3", 4, FULL_CONFORMANCE % 2 + ", but the report ends"),
    ("conformance line one early", E + W + C + b"done\n", "3", 4,
     FULL_CONFORMANCE % 2 + "; the line reads \"done\" (line 3 begins with it, one line early)"),
    ("conformance line one early, then the end", E + W + C, "3", 4,
     FULL_CONFORMANCE % 2 + ", but the report ends (line 3 begins with it, one line early)"),
    ("conformance line wrong", E + W + b"s\n1 conformance checker errors\n", "3", 4,
     FULL_CONFORMANCE % 2 + "; the line reads \"1 conformance checker errors\""),
    # A long line is shown cut; long lines before count as one line each.
    ("long line", E + b"y" * (BLOCK + 10) + b"\n", "2", 2, LEVEL2 % 1 + "; the line reads \"" + "y" * 60 + "...\""),
    ("line of the length shown", E + b"y" * 60 + b"\n", "2", 2, LEVEL2 % 1 + "; the line reads \"" + "y" * 60 + "\""),
    ("lines across blocks", (b"z" * (2 * BLOCK) + b"\n") * 3 + b"\n" * BLOCK + E + b"x\n", "2", BLOCK + 5,
     LEVEL2 % (BLOCK + 4) + "; the line reads \"x\""),
    ("controls escaped", E + b"\x1b[2J\x00\tx\xff\n", "2", 2, LEVEL2 % 1 + "; the line reads \"\\x1b[2J\\x00\\tx\\xff\""),
    # The CR of a CR LF is the line end's, on Linux too; another CR is shown
    # where text mode leaves it.
    ("CR LF report", crlf(b"a\n" + E + b"x\n"), "2", 3, LEVEL2 % 2 + "; the line reads \"x\""),
    ("CR CR LF report", crlf(b"a\n" + E + b"x\r\n"), "2", 3,
     LEVEL2 % 2 + "; the line reads \"x\\r\"", LEVEL2 % 2 + "; the line reads \"x\""),
    ("UTF-16 report", utf16("a\n0 parser errors\n3 parser warnings \u00e9\n"), "2", 3,
     LEVEL2 % 2 + "; the line reads \"3 parser warnings ?\""),
    ("UTF-16BE report without errors line", utf16("a\n3 parser errors\n", big=True), "1", 2,
     "no line begins with \"0 parser errors\" (2 lines read; line 2 reports parser errors)"),
    ("UTF-32 report", utf32("0 parser errors\n0 parser warnings\n"), "3", 3, "the full check needs a line here"),
    ("missing report", "missing", "1", 1, "cannot be opened: No such file or directory"),
    ("folder", None, "1", 1, "cannot be opened: Is a directory"),
    ("pass at level 1", b"a\n" + E, "1", 2, "passes level 1: \"0 parser errors\" on line 2"),
    ("pass at level 2", b"a\n" + crlf(E + W), "21", 2,
     "passes level 2: \"0 parser errors\" on line 2, \"0 parser warnings\" on line 3"),
    ("pass, the full check", b"a\nb\n" + GOOD, "", 3, "passes the full check: \"0 parser errors\" on line 3, "
     "\"0 parser warnings\" on line 4, \"0 conformance checker errors\" on line 6"),
]


def kind_check(tool, report, level, line_no, linux, windows=None):
    text = windows if tool.platform == "windows" and windows is not None else linux

    def check():
        with Scratch() as d:
            path = "report.txt"
            if report is None:
                os.mkdir(os.path.join(d, path))
            elif isinstance(report, str):
                path = report
            else:
                write_file(d, path, report)
            plain = tool.run([path, level], d)
            status, out, err = tool.run(["--explain", path, level], d)
            assert (status, err) == (plain[0], b"") and plain[1:] == (b"", b""), "status %d, plain %r, stderr %r" % (
                status, plain, err)
            line = out_line(tool, out)
            prefix = "%s:%d: " % (path, line_no)
            assert line.startswith(prefix), "%r, want %r..." % (line, prefix)
            if text is not None:
                assert line[len(prefix):].startswith(text), "%r, want %r" % (line[len(prefix):], text)
    return check


def unreadable_report(tool):
    # /proc/self/mem opens, and its first read fails.
    def check():
        with Scratch() as d:
            status, out, err = tool.run(["--explain", "/proc/self/mem", "1"], d)
            assert (status, err) == (1, b""), "status %d stderr %r" % (status, err)
            assert out_line(tool, out) == "/proc/self/mem:1: cannot be read: Input/output error", "stdout %r" % out
    return check


def pipe_answered_early(tool):
    # Standard output is a pipe the test reads: the line must come while
    # the report's writer still holds its end open.
    def check():
        for report, level, status in ((GOOD, "3", 0), (E + b"1 parser warnings\n", "2", 1)):
            p = subprocess.Popen(tool.emulator + [tool.path, "--explain", "/dev/stdin", level], stdin=subprocess.PIPE,
                                 stdout=subprocess.PIPE, stderr=subprocess.PIPE)
            try:
                p.stdin.write(report)
                p.stdin.flush()
                assert p.wait(timeout=20) == status, "status %r" % p.returncode
                line = p.stdout.read()
                assert line.startswith(b"/dev/stdin:"), "stdout %r" % line
            finally:
                p.kill()
                p.stdin.close()
                p.wait()
    return check


def memory_stays_fixed(tool):
    # Reports of 96 MiB, in one line and in short lines, counted to the end
    # under an address-space limit of 32 MiB: a copy of a report's line, or
    # of the report, would not fit.
    def limit():
        resource.setrlimit(resource.RLIMIT_AS, (32 << 20, 32 << 20))

    def check():
        with Scratch() as d:
            # A sanitizer's build reserves far more address space to start.
            write_file(d, "small.txt", GOOD)
            limited = tool.run(["small.txt", "3"], d, preexec_fn=limit) == (0, b"", b"")
            small = None
            if not limited:
                # Where the limit leaves no room to start, the peak that a big
                # report adds to a small one's must stay far below its size.
                status, out, err, small = peak_memory(tool, ["--explain", "small.txt", "3"], d)
                assert (status, err) == (0, b""), "small.txt: status %d stderr %r" % (status, err)
            with open(os.path.join(d, "long.txt"), "wb") as f:
                f.write(b"0 parser errors\n0 parser warnings\n")
                for _ in range(96):
                    f.write(b"x" * (1 << 20))
            with open(os.path.join(d, "lines.txt"), "wb") as f:
                for _ in range(96):
                    f.write(b"line\n" * (1 << 18))
            for name, line_no in (("long.txt", 4), ("lines.txt", 96 * (1 << 18))):
                if limited:
                    status, out, err = tool.run(["--explain", name, "3"], d, preexec_fn=limit)
                else:
                    status, out, err, big = peak_memory(tool, ["--explain", name, "3"], d)
                    assert big - small < 16 << 20, "%s: the peak grew by %d bytes" % (name, big - small)
                assert (status, err) == (1, b""), "%s: status %d stderr %r" % (name, status, err)
                assert out.startswith(b"%s:%d: " % (name.encode(), line_no)), "%s: stdout %r" % (name, out)
    return check


def main():
    tools, only = parse_tools()
    tool = tools["zeroscan"]
    checks = []
    for name, report, levels, linux, windows in CASES:
        expected = windows if tool.platform == "windows" else linux
        checks.append(("with and without --explain: " + name, case_check(tool, report, levels, expected)))
    for name, report, level, line_no, *texts in KINDS:
        checks.append(("explained: " + name, kind_check(tool, report, level, line_no, *texts)))
    if tool.platform == "linux":
        checks += [("explained: a report that cannot be read", unreadable_report(tool)),
                   ("explained: a pipe answered before its end", pipe_answered_early(tool)),
                   ("explained: memory stays fixed", memory_stays_fixed(tool))]
    run_checks(checks, only)


if __name__ == "__main__":
    main()
