"""Black-box tests of the options both tools read at the front of their
arguments: extra operands refused before anything is opened, "--" ending
the options, unknown "--" words refused there, and every other argument a
path as typed, one that begins with a dash included."""

import os

from harness import Scratch, parse_tools, read_file, run_checks, write_file

MENDABLE = b"a\r\r\n"
MENDED = {"linux": b"a\r\n", "windows": b"a\r\n"}
GOOD_REPORT = b"0 parser errors\n0 parser warnings\nsummary\n0 conformance checker errors\n"
USAGE = {
    "eolmend": "eolmend: usage: eolmend INPUT OUTPUT (see eolmend --help)",
    "zeroscan": "zeroscan: usage: zeroscan REPORT LEVEL (see zeroscan --help)",
}


def snapshot(d):
    """Every file in d with its bytes and modification time."""
    files = {}
    for name in os.listdir(d):
        path = os.path.join(d, name)
        files[name] = (read_file(d, name), os.stat(path).st_mtime_ns)
    return files


def err_lines(err):
    return err.decode("utf-8", "replace").splitlines()


# (tool, arguments, files before, the first line of the message). Each
# refuses the command line with exit 2, the message and the usage line, and
# leaves every file as it was: nothing is opened.
REFUSED = [
    ("eolmend", ["a.txt", "b.txt", "c.txt"], {"a.txt": MENDABLE, "b.txt": b"keep\n", "c.txt": b"c\r\r\n"},
     "eolmend: extra operand 'c.txt'"),
    # The output would be made, and the missing input would be exit 1.
    ("eolmend", ["a.txt", "new.txt", "x"], {"a.txt": MENDABLE}, "eolmend: extra operand 'x'"),
    ("eolmend", ["missing.txt", "out.txt", "x"], {}, "eolmend: extra operand 'x'"),
    ("eolmend", ["a.txt", "b.txt", "c.txt", "d.txt"], {"a.txt": MENDABLE}, "eolmend: extra operand 'c.txt'"),
    ("eolmend", ["a.txt", "b.txt", "--help"], {"a.txt": MENDABLE}, "eolmend: extra operand '--help'"),
    ("eolmend", ["a.txt", "b.txt", ""], {"a.txt": MENDABLE}, "eolmend: extra operand ''"),
    ("eolmend", ["a.txt", "b.txt", "c\nd"], {"a.txt": MENDABLE}, "eolmend: extra operand 'c\\nd'"),
    ("eolmend", ["--", "a.txt", "b.txt", "--"], {"a.txt": MENDABLE}, "eolmend: extra operand '--'"),
    ("eolmend", ["--frobnicate", "a.txt", "b.txt"], {"a.txt": MENDABLE}, "eolmend: unrecognized option '--frobnicate'"),
    ("eolmend", ["--check=1", "a.txt"], {"a.txt": MENDABLE}, "eolmend: unrecognized option '--check=1'"),
    ("eolmend", ["--CHECK", "a.txt"], {"a.txt": MENDABLE}, "eolmend: unrecognized option '--CHECK'"),
    ("eolmend", ["--explain", "a.txt", "b.txt"], {"a.txt": MENDABLE}, "eolmend: --explain goes with --check"),
    ("zeroscan", ["report.txt", "3", "x"], {"report.txt": GOOD_REPORT}, "zeroscan: extra operand 'x'"),
    ("zeroscan", ["a.txt", "b.txt", "c.txt"], {"a.txt": GOOD_REPORT}, "zeroscan: extra operand 'c.txt'"),
    ("zeroscan", ["--explain", "report.txt", "1", "2"], {"report.txt": GOOD_REPORT}, "zeroscan: extra operand '2'"),
    ("zeroscan", ["--explian", "report.txt", "1"], {"report.txt": GOOD_REPORT},
     "zeroscan: unrecognized option '--explian'"),
]


def refused_check(tool, name, args, files, first):
    def check():
        with Scratch() as d:
            for file_name, data in files.items():
                write_file(d, file_name, data)
            before = snapshot(d)
            status, out, err = tool.run(args, d)
            want = [first, USAGE[name]]
            assert (status, out, err_lines(err)) == (2, b"", want), "status %d stdout %r stderr %r, want 2 %r" % (
                status, out, err, want)
            assert snapshot(d) == before, "files changed: %r" % sorted(snapshot(d))
    return check


def check_usage_line(tool):
    def check():
        for args in (["--check"], ["--check", "--"], ["--check", "--explain"]):
            with Scratch() as d:
                status, out, err = tool.run(args, d)
                want = ["eolmend: usage: eolmend --check [--explain] FILE... (see eolmend --help)"]
                assert (status, out, err_lines(err)) == (2, b"", want), "%r: status %d stderr %r" % (args, status, err)
    return check


def too_few_alone(tool, name):
    # Too few arguments get the usage line alone, as always: an unknown
    # word among them is not named, and "--" leaves none.
    def check():
        for args in (["--frobnicate"], ["--"], ["--", "a.txt"], ["--explain", "a.txt"], ["--explain", "--frobnicate"]):
            with Scratch() as d:
                status, out, err = tool.run(args, d)
                assert (status, out, err_lines(err)) == (2, b"", [USAGE[name]]), "%r: status %d stderr %r" % (
                    args, status, err)
    return check


def eolmend_paths(tool):
    """Arguments that still name files: after "--", not at the front, or
    beginning with one dash."""
    mended = MENDED[tool.platform]

    def copies(args, files, made):
        def check():
            with Scratch() as d:
                for file_name, data in files.items():
                    write_file(d, file_name, data)
                status, out, err = tool.run(args, d)
                assert (status, out, err) == (0, b"", b""), "%r: status %d stderr %r" % (args, status, err)
                assert read_file(d, made) == mended, "%r: %s holds %r" % (args, made, read_file(d, made))
        return check

    return [
        ("eolmend: a file named -x", copies(["-x", "-y"], {"-x": MENDABLE}, "-y")),
        ("eolmend: a file named -- after --", copies(["--", "--", "out.txt"], {"--": MENDABLE}, "out.txt")),
        ("eolmend: an output named -- after --", copies(["--", "in.txt", "--"], {"in.txt": MENDABLE}, "--")),
        ("eolmend: --check after -- is a file", copies(["--", "--check", "out.txt"], {"--check": MENDABLE}, "out.txt")),
        ("eolmend: an unknown -- word after -- is a file",
         copies(["--", "--frobnicate", "out.txt"], {"--frobnicate": MENDABLE}, "out.txt")),
        ("eolmend: options after the first operand are paths",
         copies(["in.txt", "--check"], {"in.txt": MENDABLE}, "--check")),
        ("eolmend: --help beside an output is a file", copies(["--help", "--explain"], {"--help": MENDABLE}, "--explain")),
    ]


def zeroscan_paths(tool):
    def verdict(args, files, want, explain_prefix=None):
        def check():
            with Scratch() as d:
                for file_name, data in files.items():
                    write_file(d, file_name, data)
                status, out, err = tool.run(args, d)
                assert (status, err) == (want, b""), "%r: status %d stderr %r" % (args, status, err)
                if explain_prefix is None:
                    assert out == b"", "%r: stdout %r" % (args, out)
                else:
                    assert out.decode().startswith(explain_prefix), "%r: stdout %r" % (args, out)
        return check

    bad = b"0 parser errors\n3 parser warnings\n"
    return [
        ("zeroscan: a report named -x", verdict(["-x", "3"], {"-x": GOOD_REPORT}, 0)),
        ("zeroscan: a report named -- after --", verdict(["--", "--", "2"], {"--": bad}, 1)),
        ("zeroscan: a report named --explain after --", verdict(["--", "--explain", "1"], {"--explain": bad}, 0)),
        ("zeroscan: --explain then -- and a dash name",
         verdict(["--explain", "--", "-x", "2"], {"-x": bad}, 1, "-x:2: ")),
        ("zeroscan: --explain as LEVEL is the full check", verdict(["r.txt", "--explain"], {"r.txt": bad}, 1)),
        ("zeroscan: --explain twice", verdict(["--explain", "--explain", "r.txt", "1"], {"r.txt": bad}, 0, "r.txt:1: ")),
    ]


def main():
    tools, only = parse_tools()
    checks = []
    for name, args, files, first in REFUSED:
        checks.append(("refused: %s %r" % (name, args), refused_check(tools[name], name, args, files, first)))
    checks.append(("eolmend: --check without files", check_usage_line(tools["eolmend"])))
    for name in ("eolmend", "zeroscan"):
        checks.append(("%s: too few arguments, the usage line alone" % name, too_few_alone(tools[name], name)))
    checks += eolmend_paths(tools["eolmend"])
    checks += zeroscan_paths(tools["zeroscan"])
    run_checks(checks, only)


if __name__ == "__main__":
    main()
