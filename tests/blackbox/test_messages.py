"""Black-box checks of whole messages, reason included, on both platforms:
the one table of runs that fail with a message (a usage error, a path that
cannot be opened, read or written), with the files each run finds and what
must be left of them. The reason is the C runtime's text for an errno value:
glibc's on Linux, msvcrt's on Windows for the Windows error the system gave.
Paths over the length limits are left to test_robustness, which checks only
their subject under Wine: Wine reports them missing, where Windows gives
errors of its own."""

import os

from harness import Scratch, parse_tools, read_file, run_checks, write_file

USAGE = "usage: eolmend INPUT OUTPUT (see eolmend --help)"
ZEROSCAN_USAGE = "usage: zeroscan REPORT LEVEL (see zeroscan --help)"

FOLDER = None  # in a row's files: an empty folder
GONE = None  # in a row's files after the run: no such file
# The files of a run unless its row names its own: a line to mend and an
# empty folder.
FILES = {"in.txt": b"a\r\r\n", "folder": FOLDER}
REPORT = b"0 parser errors\n0 parser warnings\nConformance checker summary\n0 conformance checker errors\n"

# (name, tool, arguments, status, message on Linux, message on Windows),
# each message without "tool: " and the line end; None where the row does
# not apply. Each run has FILES beside it, unless the row ends in the
# files it has, and then those it must leave after the run (a file's
# bytes, or GONE).
CASES = [
    ("missing input", "eolmend", ["missing.txt", "out.txt"], 1,
     "missing.txt: No such file or directory", "missing.txt: No such file or directory"),
    ("output in a missing folder", "eolmend", ["in.txt", "nowhere/out.txt"], 1,
     "nowhere/out.txt: No such file or directory", "nowhere/out.txt: No such file or directory"),
    ("folder as input", "eolmend", ["folder", "out.txt"], 1, "folder: Is a directory", "folder: Is a directory"),
    ("folder as output", "eolmend", ["in.txt", "folder"], 1, "folder: Is a directory", "folder: Is a directory"),
    # /proc/self/mem opens, and its first read fails: nothing is mapped at
    # its start. Under Wine too, where the failed read is no end of input.
    ("input that opens but cannot be read", "eolmend", ["/proc/self/mem", "out.txt"], 1,
     "/proc/self/mem: Input/output error", "/proc/self/mem: Input/output error"),
    # Wine opens the host's /dev/full as it is.
    ("full disk", "eolmend", ["in.txt", "/dev/full"], 1,
     "/dev/full: No space left on device", "/dev/full: No space left on device"),
    # A Windows name holds no * ? or control character: the name is refused
    # before any file is looked for.
    ("wildcard", "eolmend", ["a*.txt", "out.txt"], 1,
     "a*.txt: No such file or directory", "a*.txt: Invalid argument"),
    ("newline in a path", "eolmend", ["in\nput.txt", "out.txt"], 1,
     "in\\nput.txt: No such file or directory", "in\\nput.txt: Invalid argument"),
    # Once a name has an escape, or a backslash that would read as one, its
    # backslashes are doubled: a typed \n, \x1b or \\ never shows like a
    # newline, an ESC or a typed \. Other backslashes show as typed.
    ("typed backslash and n", "eolmend", ["in\\nput.txt", "out.txt"], 1,
     "in\\\\nput.txt: No such file or directory", "in\\\\nput.txt: No such file or directory"),
    ("ESC in a path", "eolmend", ["\x1b.txt", "out.txt"], 1,
     "\\x1b.txt: No such file or directory", "\\x1b.txt: Invalid argument"),
    ("typed backslash and x1b", "eolmend", ["\\x1b.txt", "out.txt"], 1,
     "\\\\x1b.txt: No such file or directory", "\\\\x1b.txt: No such file or directory"),
    ("two typed backslashes", "eolmend", ["a\\\\b", "out.txt"], 1,
     "a\\\\\\\\b: No such file or directory", "a\\\\\\\\b: No such file or directory"),
    ("backslashes and no escape", "eolmend", ["folder\\..\\missing.txt", "out.txt"], 1,
     "folder\\..\\missing.txt: No such file or directory", "folder\\..\\missing.txt: No such file or directory"),
    ("a backslash and a control", "eolmend", ["a\\b\x01", "out.txt"], 1,
     "a\\\\b\\x01: No such file or directory", "a\\\\b\\x01: Invalid argument"),
    ("a control and a trailing backslash", "eolmend", ["\x01\\", "out.txt"], 1,
     "\\x01\\\\: No such file or directory", "\\x01\\\\: Invalid argument"),
    ("no arguments", "eolmend", [], 2, USAGE, USAGE),
    ("one argument", "eolmend", ["in.txt"], 2, USAGE, USAGE),
    ("zeroscan: one argument", "zeroscan", ["report.txt"], 2, ZEROSCAN_USAGE, ZEROSCAN_USAGE),
    # What each failure leaves of the files beside it: a usage error or an
    # input that cannot be opened never touches the output, nor makes one.
    ("usage: no arguments, a file kept", "eolmend", [], 2, USAGE, USAGE,
     {"only.txt": b"keep\r\n"}, {"only.txt": b"keep\r\n"}),
    ("usage: one argument, that file kept", "eolmend", ["only.txt"], 2, USAGE, USAGE,
     {"only.txt": b"keep\r\n"}, {"only.txt": b"keep\r\n"}),
    ("missing input keeps output intact", "eolmend", ["missing.txt", "out.txt"], 1,
     "missing.txt: No such file or directory", "missing.txt: No such file or directory",
     {"out.txt": b"precious\n"}, {"out.txt": b"precious\n"}),
    ("missing input creates no output", "eolmend", ["missing.txt", "out.txt"], 1,
     "missing.txt: No such file or directory", "missing.txt: No such file or directory",
     {}, {"out.txt": GONE}),
    ("output in a missing folder, beside a plain line", "eolmend", ["in.txt", "nowhere/out.txt"], 1,
     "nowhere/out.txt: No such file or directory", "nowhere/out.txt: No such file or directory",
     {"in.txt": b"a\n"}, {"in.txt": b"a\n"}),
    ("folder as input keeps output intact", "eolmend", ["folder", "out.txt"], 1,
     "folder: Is a directory", "folder: Is a directory",
     {"folder": FOLDER, "out.txt": b"precious\n"}, {"out.txt": b"precious\n"}),
    ("full disk, a thousand lines", "eolmend", ["in.txt", "/dev/full"], 1,
     "/dev/full: No space left on device", "/dev/full: No space left on device",
     {"in.txt": b"a\r\n" * 1000}, {"in.txt": b"a\r\n" * 1000}),
    ("zeroscan: usage: no arguments, a report beside", "zeroscan", [], 2, ZEROSCAN_USAGE, ZEROSCAN_USAGE,
     {"report.txt": REPORT}, {}),
    ("zeroscan: usage: one argument, that report beside", "zeroscan", ["report.txt"], 2,
     ZEROSCAN_USAGE, ZEROSCAN_USAGE, {"report.txt": REPORT}, {}),
]


def case_check(name, tool, args, status, message, files=FILES, after=None):
    end = b"\r\n" if tool.platform == "windows" else b"\n"

    def check():
        with Scratch() as d:
            for file, data in files.items():
                if data is FOLDER:
                    os.mkdir(os.path.join(d, file))
                else:
                    write_file(d, file, data)
            got_status, out, err = tool.run(args, d)
            want = ("%s: %s" % (name, message)).encode() + end
            assert (got_status, out, err) == (status, b"", want), "status %d stderr %r, want %d %r" % (
                got_status, err, status, want)
            for file, data in (after or {}).items():
                if data is GONE:
                    assert not os.path.exists(os.path.join(d, file)), "%s was made" % file
                else:
                    assert read_file(d, file) == data, "%s was touched" % file
    return check


def main():
    tools, only = parse_tools()
    checks = []
    for name, tool_name, args, status, linux, windows, *files in CASES:
        tool = tools[tool_name]
        message = windows if tool.platform == "windows" else linux
        if message is not None:
            checks.append((name, case_check(tool_name, tool, args, status, message, *files)))
    run_checks(checks, only)


if __name__ == "__main__":
    main()
