"""Black-box tests of eolmend's output at the edges of its 128 KiB output
blocks. On Windows eolmend writes each LF as CR LF itself, a block at a time:
an LF may be a block's last byte, or its CR LF may be split between two
blocks. The bytes must be those the runtime's text mode wrote."""

from harness import parse_tools, run_checks
from test_eolmend import case_check

BLOCK = 128 * 1024

# (name, line end in the input, output on Linux, output on Windows). On
# Windows, CR LF is read as LF, so CR CR LF reaches the repair as CR LF.
ENDS = [
    ("LF", b"\n", b"\n", b"\r\n"),
    ("CR LF", b"\r\n", b"\n", b"\r\n"),
    ("CR CR LF", b"\r\r\n", b"\r\n", b"\r\n"),
    ("CR CR CR LF", b"\r\r\r\n", b"\r\r\n", b"\r\r\n"),
]

CASES = []
# The first block's edge: a line of n characters puts the Windows output's
# last LF on the block's last byte, or its CR there and the LF behind it.
for n in range(BLOCK - 3, BLOCK + 1):
    for name, end, linux, windows in ENDS:
        CASES.append(("%d chars then %s" % (n, name), b"x" * n + end + b"z\n",
                      b"x" * n + linux + b"z\n", b"x" * n + windows + b"z\r\n"))
    # The LF that the repair makes of an unterminated last line's CR CR.
    CASES.append(("%d chars then unterminated CR CR" % n, b"x" * n + b"\r\r",
                  b"x" * n + b"\n", b"x" * n + b"\r\n"))
CASES += [
    # Lines of 5 bytes on Windows put the CR LF at every place against the
    # later edges (2 * BLOCK, 3 * BLOCK ... fall at each remainder of 5).
    ("short LF lines over 7 blocks", b"abc\n" * 200000, b"abc\n" * 200000, b"abc\r\n" * 200000),
    ("short CR CR LF lines over 7 blocks", b"abc\r\r\n" * 200000, b"abc\r\n" * 200000,
     b"abc\r\n" * 200000),
    # A line as long as a block between short ones: the edge falls inside
    # it, then right after it.
    ("a block-long line among short ones", b"ab\n" * 7 + b"x" * BLOCK + b"\r\r\n" + b"cd\n" * 5,
     b"ab\n" * 7 + b"x" * BLOCK + b"\r\n" + b"cd\n" * 5,
     b"ab\r\n" * 7 + b"x" * BLOCK + b"\r\n" + b"cd\r\n" * 5),
]


def main():
    tools, only = parse_tools()
    tool = tools["eolmend"]
    checks = []
    for name, data, linux, windows in CASES:
        expected = windows if tool.platform == "windows" else linux
        checks.append(("block edge: " + name, case_check(tool, data, expected)))
    run_checks(checks, only)


if __name__ == "__main__":
    main()
