"""Black-box tests of eolmend: a table of input bytes with the output expected
on each platform, then the failure paths (the runs that fail with a
message, and what they leave of the files beside them, are in
test_messages)."""

import os
import stat
import subprocess

from harness import Scratch, parse_tools, read_file, run_checks, show, write_file

# The tool reads in blocks of BLOCK bytes; lines are placed so that their ends
# fall on either side of a block's edge. 4094 was a line's longest piece in
# the original design and is kept as a second edge.
BLOCK = 128 * 1024
x = b"x"


def line(n):
    return x * n


# (name, input, output expected without translation (linux), output expected
# under the Windows C runtime's text mode (windows))
CASES = [
    # The line-end table.
    ("LF", b"a\n", b"a\n", b"a\r\n"),
    ("CR LF", b"a\r\n", b"a\n", b"a\r\n"),
    ("CR CR LF", b"a\r\r\n", b"a\r\n", b"a\r\n"),
    ("CR CR CR LF", b"a\r\r\r\n", b"a\r\r\n", b"a\r\r\n"),
    ("mixed line ends", b"a\nb\r\nc\r\r\nd\r\r\r\n", b"a\nb\nc\r\nd\r\r\n", b"a\r\nb\r\nc\r\nd\r\r\n"),
    ("no CR is copied as it is", b"one\n\ntwo \t\xff\xfe\nthree", b"one\n\ntwo \t\xff\xfe\nthree",
     b"one\r\n\r\ntwo \t\xff\xfe\r\nthree"),
    ("CR inside a line stays", b"a\rb\n\rc\r\r\n", b"a\rb\n\rc\r\n", b"a\rb\r\n\rc\r\n"),
    ("empty input", b"", b"", b""),
    ("lone LF", b"\n", b"\n", b"\r\n"),
    ("empty lines with CR", b"\r\n\r\r\n\n", b"\n\r\n\n", b"\r\n\r\n\r\n"),
    # Unterminated last lines: only a line end is ever dropped.
    ("last line x CR stays", b"x\r", b"x\r", b"x\r"),
    ("last line x CR CR ends in LF", b"x\r\r", b"x\n", b"x\r\n"),
    ("last line CR CR ends in LF", b"a\n\r\r", b"a\n\n", b"a\r\n\r\n"),
    ("last line x CR CR CR", b"x\r\r\r", b"x\r\n", b"x\r\r\n"),
    ("last line a b CR x keeps x", b"ab\rx", b"ab\rx", b"ab\rx"),
    ("last line lone CR", b"\r", b"\r", b"\r"),
    ("last line without CR", b"a\nbc", b"a\nbc", b"a\r\nbc"),
    # NUL is data.
    ("NUL inside a line", b"a\0b\r\nc\n", b"a\0b\nc\n", b"a\0b\r\nc\r\n"),
    ("NUL at a line start", b"\0a\n\0\n", b"\0a\n\0\n", b"\0a\r\n\0\r\n"),
    ("NUL before CR CR LF", b"a\0\r\r\n", b"a\0\r\n", b"a\0\r\n"),
    ("NUL alone", b"\0", b"\0", b"\0"),
    # Ctrl-Z ends reading under the Windows runtime only.
    ("Ctrl-Z", b"a\r\n\x1ab\r\n", b"a\n\x1ab\n", b"a\r\n"),
    ("Ctrl-Z after CR CR", b"a\r\r\x1a\n", b"a\r\r\x1a\n", b"a\r\n"),
]

# Long lines, their line ends on either side of the edges.
for n in (4092, 4093, 4094, BLOCK - 3, BLOCK - 2, BLOCK - 1, BLOCK, BLOCK + 1):
    CASES.append(("%d chars then CR CR LF" % n, line(n) + b"\r\r\nz\n", line(n) + b"\r\nz\n",
                  line(n) + b"\r\nz\r\n"))
    CASES.append(("%d chars then CR LF" % n, line(n) + b"\r\nz\r\n", line(n) + b"\nz\n",
                  line(n) + b"\r\nz\r\n"))
for n in (BLOCK - 2, BLOCK - 1, BLOCK):
    CASES.append(("%d chars then unterminated CR CR" % n, line(n) + b"\r\r", line(n) + b"\n",
                  line(n) + b"\r\n"))
    CASES.append(("%d chars then unterminated CR" % n, line(n) + b"\r", line(n) + b"\r",
                  line(n) + b"\r"))
CASES += [
    ("CR run across a block edge", line(BLOCK - 3) + b"\r\r\r\r\n", line(BLOCK - 3) + b"\r\r\r\n",
     line(BLOCK - 3) + b"\r\r\r\n"),
    ("4094 chars with CR in place 4093", line(4092) + b"\rq" + line(10) + b"\n",
     line(4092) + b"\rq" + line(10) + b"\n", line(4092) + b"\rq" + line(10) + b"\r\n"),
    ("line of 3 blocks", line(3 * BLOCK + 5) + b"\r\r\n", line(3 * BLOCK + 5) + b"\r\n",
     line(3 * BLOCK + 5) + b"\r\n"),
    ("many lines across edges", b"ab\r\r\n" * 100000, b"ab\r\n" * 100000, b"ab\r\n" * 100000),
    ("NUL-filled line", b"\0" * (BLOCK + 7) + b"\r\r\n", b"\0" * (BLOCK + 7) + b"\r\n",
     b"\0" * (BLOCK + 7) + b"\r\n"),
    # A CR LF in the first block and a Ctrl-Z a few bytes into the next 4 KiB:
    # a buffered stream's refill under Wine's runtime read past it.
    ("Ctrl-Z behind the first block", b"a\r\n" + line(BLOCK) + b"\r\nbc\x1atail\r\n",
     b"a\n" + line(BLOCK) + b"\nbc\x1atail\n", b"a\r\n" + line(BLOCK) + b"\r\nbc"),
    ("Ctrl-Z at the end of the next 4 KiB", b"a\r\n" + line(BLOCK + 4087) + b"\r\nbc\x1atail\r\n",
     b"a\n" + line(BLOCK + 4087) + b"\nbc\x1atail\n", b"a\r\n" + line(BLOCK + 4087) + b"\r\nbc"),
    # A UTF-8 byte-order mark is text like any other.
    ("UTF-8 mark copied", b"\xef\xbb\xbfa\r\r\n", b"\xef\xbb\xbfa\r\n", b"\xef\xbb\xbfa\r\n"),
]


def case_check(tool, data, expected):
    def check():
        with Scratch() as d:
            write_file(d, "in.txt", data)
            status, out, err = tool.run(["in.txt", "out.txt"], d)
            assert (status, out, err) == (0, b"", b""), "status %d, stdout %r, stderr %r" % (status, out, err)
            got = read_file(d, "out.txt")
            assert got == expected, "input %s: got %s, want %s" % (show(data), show(got), show(expected))
    return check


def message_lines(err):
    return err.decode("utf-8", "replace").splitlines()


def expect_failure(status, err, subject):
    assert status == 1, "status %d, want 1" % status
    lines = message_lines(err)
    assert len(lines) == 1 and lines[0].startswith("eolmend: %s: " % subject) and len(lines[0]) > len(
        "eolmend: %s: " % subject), "stderr %r" % err


def failure_checks(tool):
    windows = tool.platform == "windows"

    def wide_text_refused():
        # Text in UTF-16 or UTF-32 is refused before the output is opened: an
        # existing output stays as it was, a missing one is not made. FF FE
        # 00 00 is UTF-32LE, as Windows PowerShell 5.1 writes it.
        text = "a\r\r\nК\n"
        for mark, encoding, name in ((b"\xff\xfe", "utf-16-le", "UTF-16"),
                                     (b"\xfe\xff", "utf-16-be", "UTF-16"),
                                     (b"\xff\xfe\x00\x00", "utf-32-le", "UTF-32"),
                                     (b"\x00\x00\xfe\xff", "utf-32-be", "UTF-32")):
            with Scratch() as d:
                write_file(d, "in.txt", mark + text.encode(encoding))
                write_file(d, "out.txt", b"precious\n")
                status, out, err = tool.run(["in.txt", "out.txt"], d)
                want = "eolmend: in.txt: %s text is not supported" % name
                assert message_lines(err) == [want], "%s: %r" % (encoding, err)
                assert status == 1 and read_file(d, "out.txt") == b"precious\n"
                status, out, err = tool.run(["in.txt", "new.txt"], d)
                assert status == 1 and not os.path.exists(os.path.join(d, "new.txt"))


    def dash_names_are_files():
        with Scratch() as d:
            write_file(d, "-", b"a\r\r\n")
            status, out, err = tool.run(["-", "-o"], d)
            assert (status, out, err) == (0, b"", b""), "status %d stderr %r" % (status, err)
            assert read_file(d, "-o") == b"a\r\n"

    # Each pattern below would match the one file beside it if the runtime
    # expanded it. Windows names hold no * or ?, so there the literal path
    # cannot be opened and the message must name the pattern as typed.
    def wildcard_input_not_expanded():
        for pattern in ("a*.txt", "a?.txt"):
            with Scratch() as d:
                write_file(d, "ab.txt", b"ab\r\r\n")
                status, out, err = tool.run([pattern, "out.txt"], d)
                expect_failure(status, err, pattern)
                assert not os.path.exists(os.path.join(d, "out.txt")), "%s was expanded" % pattern

    def wildcard_output_not_expanded():
        with Scratch() as d:
            source = "in.txt" if windows else "i*.txt"
            write_file(d, source, b"a\r\r\n")
            write_file(d, "ob.txt", b"precious\n")
            status, out, err = tool.run([source, "o?.txt"], d)
            if windows:
                expect_failure(status, err, "o?.txt")
            else:
                assert (status, out, err) == (0, b"", b""), "status %d stderr %r" % (status, err)
                assert read_file(d, "o?.txt") == b"a\r\n"
            assert read_file(d, "ob.txt") == b"precious\n", "o?.txt was expanded"

    def filter_through_pipes():
        with Scratch() as d:
            write_file(d, "in.txt", b"a\r\r\nb\r\n")
            with open(os.path.join(d, "in.txt"), "rb") as stdin:
                status, out, err = tool.run(["/dev/stdin", "/dev/stdout"], d, stdin=stdin)
            assert (status, err) == (0, b""), "status %d stderr %r" % (status, err)
            assert out == b"a\r\nb\n", "stdout %r" % out

    def output_replaced_whole():
        with Scratch() as d:
            write_file(d, "in.txt", b"new\n")
            write_file(d, "out.txt", b"old and much longer\n")
            status, out, err = tool.run(["in.txt", "out.txt"], d)
            assert (status, out, err) == (0, b"", b"")
            assert read_file(d, "out.txt") == (b"new\r\n" if windows else b"new\n")

    checks = [
        ("UTF-16 and UTF-32 refused", wide_text_refused),
        ("dash names are files", dash_names_are_files),
        ("wildcard input not expanded", wildcard_input_not_expanded),
        ("wildcard output not expanded", wildcard_output_not_expanded),
        ("output replaced whole", output_replaced_whole),
    ]
    if not windows:
        checks += [("filter through pipes", filter_through_pipes)]
    return checks


def main():
    tools, only = parse_tools()
    tool = tools["eolmend"]
    checks = []
    for name, data, linux, windows in CASES:
        expected = windows if tool.platform == "windows" else linux
        checks.append(("case: " + name, case_check(tool, data, expected)))
    checks += [("failure: " + name, check) for name, check in failure_checks(tool)]
    run_checks(checks, only)


if __name__ == "__main__":
    main()
