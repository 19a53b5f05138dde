"""Black-box tests of zeroscan: a table of report fixtures and levels with the
verdict expected on each platform, then the failure paths (its usage
errors are in test_messages)."""

import os

from harness import Scratch, parse_tools, run_checks, write_file

PASS, FAIL = 0, 1
BLOCK = 128 * 1024  # the tool's read size: long lines cross it

E = b"0 parser errors\n"
W = b"0 parser warnings\n"
C = b"0 conformance checker errors\n"
GOOD = E + W + b"Conformance checker summary\n" + C


def crlf(data):
    return data.replace(b"\n", b"\r\n")


def long_line(n, text=b"y"):
    return (text * n)[:n] + b"\n"


BOM8 = b"\xef\xbb\xbf"


def utf16(text, big=False):
    """text (bytes as Latin-1, or str) in UTF-16 with its byte-order mark."""
    if isinstance(text, bytes):
        text = text.decode("latin-1")
    return (b"\xfe\xff" if big else b"\xff\xfe") + text.encode("utf-16-be" if big else "utf-16-le")


def utf32(text, big=False):
    """text (bytes as Latin-1, or str) in UTF-32 with its byte-order mark."""
    if isinstance(text, bytes):
        text = text.decode("latin-1")
    return (b"\x00\x00\xfe\xff" if big else b"\xff\xfe\x00\x00") + text.encode("utf-32-be" if big else "utf-32-le")


# (name, report, levels, verdict without translation (linux), verdict under
# the Windows C runtime (windows)). Each level in levels is run.
FULL = ["", "3", "x", "0", "full"]
ALL = ["1", "2"] + FULL
CASES = [
    # Layouts that pass.
    ("the full layout", GOOD, ALL, PASS, PASS),
    ("the full layout, CR LF", crlf(GOOD), ALL, PASS, PASS),
    ("lines before it", b"Parsing test.html\n3 parser errors\n\n" + GOOD, ALL, PASS, PASS),
    ("text after each literal", b"0 parser errors (of 12 files)\n0 parser warnings, fine\n-\n"
     b"0 conformance checker errors!\n", ALL, PASS, PASS),
    ("empty line between", E + W + b"\n" + C, ALL, PASS, PASS),
    ("CR LF empty line between", crlf(E + W + b"\n" + C), ALL, PASS, PASS),
    ("nothing read past the needed lines", GOOD + b"\0garbage", ALL, PASS, PASS),
    ("level 12 acts as 1", E + b"3 parser warnings\n", ["12", "1x"], PASS, PASS),
    ("level 21 acts as 2", E + W, ["21", "2"], PASS, PASS),
    ("unterminated errors line", b"0 parser errors", ["1"], PASS, PASS),
    ("unterminated warnings line", E + b"0 parser warnings", ["2"], PASS, PASS),
    ("unterminated conformance line", E + W + b"x\n0 conformance checker errors", FULL, PASS, PASS),
    ("only the first errors line is looked for", b"x\n" + E + b"anything\n", ["1"], PASS, PASS),
    # Near misses that fail.
    ("empty report", b"", ALL, FAIL, FAIL),
    ("another count", b"10 parser errors\n0 parser warnings\n\n" + C, ALL, FAIL, FAIL),
    ("leading space", b" 0 parser errors\n" + W + b"\n" + C, ALL, FAIL, FAIL),
    ("leading tab", b"\t0 parser errors\n", ["1"], FAIL, FAIL),
    ("other case", b"0 Parser errors\n" + W + b"\n" + C, ALL, FAIL, FAIL),
    ("literal cut short", b"0 parser error\n0 parser errors", ["2"], FAIL, FAIL),
    ("warnings literal cut short", E + b"0 parser warning\n\n" + C, ["2"], FAIL, FAIL),
    ("warnings count", E + b"2 parser warnings\n\n" + C, ["2"] + FULL, FAIL, FAIL),
    ("a later pair would pass", E + b"1 parser warnings\n" + GOOD, ["2"] + FULL, FAIL, FAIL),
    ("a line between errors and warnings", E + b"\n" + W + b"\n" + C, ["2"] + FULL, FAIL, FAIL),
    ("conformance right after warnings", E + W + C, FULL, FAIL, FAIL),
    ("conformance right after warnings, twice", E + W + C + C, FULL, PASS, PASS),
    ("conformance count", E + W + b"\n1 conformance checker errors\n", FULL, FAIL, FAIL),
    ("ends after errors line", E, ["2"] + FULL, FAIL, FAIL),
    ("ends after warnings line", E + W, FULL, FAIL, FAIL),
    ("ends after the line between", E + W + b"summary\n", FULL, FAIL, FAIL),
    ("ends in the line between", E + W + b"summary", FULL, FAIL, FAIL),
    ("unterminated errors line, nothing after", b"0 parser errors", ["2"], FAIL, FAIL),
    ("NUL in the literal", b"0 parser\0errors\n", ["1"], FAIL, FAIL),
    # Ctrl-Z ends reading under the Windows runtime only.
    ("Ctrl-Z as the line between", E + W + b"\x1a\n" + C, FULL, PASS, FAIL),
    ("Ctrl-Z before the report", b"\x1a\n" + GOOD, ALL, PASS, FAIL),
    # The mark is looked for in a read of two bytes, then one: the CR held
    # from the first is followed by a Ctrl-Z read on its own.
    ("Ctrl-Z read alone after a CR", b"x\r\x1a\n" + GOOD, ALL, PASS, FAIL),
    # A CR LF in the first block and a Ctrl-Z a few bytes into the next 4 KiB:
    # a buffered stream's refill under Wine's runtime read past it.
    ("Ctrl-Z behind the first block", b"a\r\n" + long_line(BLOCK) + b"bc\x1a\n" + GOOD, ALL, PASS, FAIL),
    ("Ctrl-Z at the end of the next 4 KiB", b"a\r\n" + crlf(long_line(BLOCK + 4087)) + b"bc\x1a\n\n" + GOOD,
     ALL, PASS, FAIL),
    # Long lines count as one line each, however long.
    ("long line before", long_line(5 * BLOCK) + GOOD, ALL, PASS, PASS),
    ("long line between", E + W + long_line(3 * BLOCK + 1) + C, ALL, PASS, PASS),
    ("long errors line", E[:-1] + long_line(BLOCK) + W + b"\n" + C, ALL, PASS, PASS),
    ("long warnings line", E + W[:-1] + long_line(2 * BLOCK) + b"\n" + C, ALL, PASS, PASS),
    ("literal past place 2000 of a line", long_line(1999)[:-1] + E + W + b"\n" + C, ALL, FAIL, FAIL),
    ("literal past a block of a line", long_line(BLOCK)[:-1] + E + W + b"\n" + C, ALL, FAIL, FAIL),
    ("1998 chars before CR LF between", E + W + crlf(long_line(1998)) + C, FULL, PASS, PASS),
    ("1999 chars between", E + W + long_line(1999) + C, FULL, PASS, PASS),
    ("long line where the warnings line belongs", E + long_line(BLOCK + 3) + W + b"\n" + C,
     ["2"] + FULL, FAIL, FAIL),
    # Only the first character of LEVEL counts.
    ("level 32 and x2 ask for the full check", E + W, ["32", "x2"], FAIL, FAIL),
    ("level 32 and x2 ask for the full check, passing", GOOD, ["32", "x2"], PASS, PASS),
    # A byte-order mark gives the encoding: UTF-8, UTF-16LE or UTF-16BE.
    ("UTF-16LE as PowerShell 5.1 writes it", utf16(crlf(b"Parsing test.xml\n" + GOOD)), ALL, PASS, PASS),
    ("UTF-16BE", utf16(GOOD, big=True), ALL, PASS, PASS),
    ("UTF-8 with a mark", BOM8 + GOOD, ALL, PASS, PASS),
    ("UTF-8 with a mark, CR LF", BOM8 + crlf(GOOD), ALL, PASS, PASS),
    ("UTF-16LE, warnings count", utf16(crlf(E + b"2 parser warnings\n\n" + C)), ["2"] + FULL, FAIL, FAIL),
    ("UTF-16BE, conformance count", utf16(E + W + b"\n1 conformance checker errors\n", big=True), FULL,
     FAIL, FAIL),
    ("UTF-8 with a mark, another count", BOM8 + b"10 parser errors\n0 parser warnings\n\n" + C, ALL,
     FAIL, FAIL),
    ("UTF-8 mark twice", BOM8 + BOM8 + GOOD, ALL, FAIL, FAIL),
    ("UTF-16 without a mark", utf16(GOOD)[2:], ALL, FAIL, FAIL),
    ("UTF-16 mark on a UTF-8 report", b"\xff\xfe" + GOOD, ALL, FAIL, FAIL),
    ("bytes that begin like a mark", b"\xef\xbb\n" + GOOD, ALL, PASS, PASS),
    # Code units with 0A, 0D or 1A bytes neither end nor split a line.
    ("UTF-16LE, U+0A0D and U+041A in a line before", utf16("x\u0a0d\u041a\n" + GOOD.decode()), ALL,
     PASS, PASS),
    ("UTF-16BE, U+0A0D and U+041A in a line before", utf16("x\u0a0d\u041a\n" + GOOD.decode(), big=True),
     ALL, PASS, PASS),
    ("UTF-16LE, U+0A0D before the errors literal", utf16("summary\u0a0d" + GOOD.decode()), ALL, FAIL, FAIL),
    ("UTF-16BE, U+0A0D before the errors literal", utf16("summary\u0a0d" + GOOD.decode(), big=True), ALL,
     FAIL, FAIL),
    # An odd last byte is a character that matches nothing.
    ("UTF-16, odd byte that would end the errors literal", utf16(b"0 parser error") + b"s", ["1"], FAIL, FAIL),
    ("UTF-16, odd byte after the conformance line", utf16(E + W + b"x\n" + C) + b"\n", FULL, PASS, PASS),
    # Ctrl-Z: the Windows runtime ends a report read in text mode there, the
    # UTF-8 one included; a UTF-16 report is read untranslated.
    ("UTF-8 with a mark, Ctrl-Z as the line between", BOM8 + E + W + b"\x1a\n" + C, FULL, PASS, FAIL),
    ("UTF-16, U+001A as the line between", utf16(E + W + b"\x1a\n" + C), FULL, PASS, PASS),
    # UTF-32, as PowerShell 5.1's Out-File -Encoding utf32 writes it (LE), or BE.
    ("UTF-32LE as PowerShell 5.1 writes it", utf32(crlf(b"Parsing test.xml\n" + GOOD)), ALL, PASS, PASS),
    ("UTF-32BE", utf32(GOOD, big=True), ALL, PASS, PASS),
    ("UTF-32LE, warnings count", utf32(crlf(E + b"2 parser warnings\n\n" + C)), ["2"] + FULL, FAIL, FAIL),
    ("UTF-32BE, conformance count", utf32(E + W + b"\n1 conformance checker errors\n", big=True), FULL,
     FAIL, FAIL),
    ("UTF-32LE, U+0A0D, U+1A0A and U+1F600 in a line before",
     utf32("x\u0a0d\u1a0a\U0001f600\n" + GOOD.decode()), ALL, PASS, PASS),
    # A unit whose bytes hold 0A, 0D or 1A ends no line.
    ("UTF-32BE, 000A0D0A is no line end", utf32(b"0 parser errors", big=True) + b"\x00\x0a\x0d\x0a"
     + utf32(W, big=True)[4:], ["2"], FAIL, FAIL),
    ("UTF-32LE, 0A0D0A00 is no line end", utf32(b"0 parser errors") + b"\x0a\x0d\x0a\x00" + utf32(W)[4:],
     ["2"], FAIL, FAIL),
    ("UTF-32LE, U+000A is a line end", utf32(b"0 parser errors") + b"\x0a\x00\x00\x00" + utf32(W)[4:],
     ["2"], PASS, PASS),
    ("UTF-32, U+001A as the line between", utf32(E + W + b"\x1a\n" + C), FULL, PASS, PASS),
    ("UTF-32, a unit cut short that would end the errors literal", utf32(b"0 parser error") + b"s\x00",
     ["1"], FAIL, FAIL),
    ("UTF-32, a unit cut short after the conformance line", utf32(E + W + b"x\n" + C) + b"\n\x00\x00",
     FULL, PASS, PASS),
    ("UTF-32 without a mark", utf32(GOOD)[4:], ALL, FAIL, FAIL),
    ("UTF-16LE whose first character is U+4E00 (FF FE 00 4E)", utf16("\u4e00\n" + GOOD.decode()), ALL,
     PASS, PASS),
    ("bytes that begin like a UTF-32BE mark", b"\x00\x00\xfe\n" + GOOD, ALL, PASS, PASS),
]
# The count lines placed so that a literal straddles the read block's edge.
for shift in (1, 7, 15, 16, 28, 29):
    pad = long_line(BLOCK - shift)
    CASES.append(("errors line %d before the block edge" % shift, pad + GOOD, ALL, PASS, PASS))
    CASES.append(("conformance line %d before the block edge" % shift,
                  long_line(BLOCK - shift - len(E + W + b"\n")) + E + W + b"\n" + C, FULL, PASS, PASS))
# The same in UTF-16, where a read of 128 KiB holds 64 Ki characters: the
# count lines straddle the edge of the first read and of the second.
for shift in (1, 8, 15, 29):
    for chars in (BLOCK // 2, BLOCK):
        for big in (False, True):
            CASES.append(("UTF-16%s count lines %d before character %d" % ("BE" if big else "LE", shift, chars),
                          utf16(long_line(chars - shift) + GOOD, big), ["1", "2", "3"], PASS, PASS))


def case_check(tool, report, level, expected):
    def check():
        with Scratch() as d:
            write_file(d, "report.txt", report)
            status, out, err = tool.run(["report.txt", level], d)
            assert (status, out, err) == (expected, b"", b""), "level %r: status %d (want %d), stdout %r, stderr %r" % (
                level, status, expected, out, err)
    return check


def failure_checks(tool):
    def silent_fail(args, prepare=None):
        def check():
            with Scratch() as d:
                if prepare:
                    prepare(d)
                status, out, err = tool.run(args, d)
                assert (status, out, err) == (FAIL, b"", b""), "status %d stdout %r stderr %r" % (status, out, err)
        return check

    def wildcards_not_expanded():
        with Scratch() as d:
            # Expanded, either pattern would name the passing rb.txt. As typed
            # it names no file (Windows names hold no * or ?): a fail.
            write_file(d, "rb.txt", GOOD)
            for pattern in ("r*.txt", "r?.txt"):
                assert tool.run([pattern, "3"], d) == (FAIL, b"", b""), "%s was expanded" % pattern
            if tool.platform != "windows":
                write_file(d, "r*.txt", GOOD)
                write_file(d, "rb.txt", b"bad\n")
                assert tool.run(["r*.txt", "3"], d) == (PASS, b"", b""), "r*.txt not opened as typed"

    return [
        ("missing report", silent_fail(["missing.txt", "1"])),
        ("directory as report", silent_fail(["folder", "1"], lambda d: os.mkdir(os.path.join(d, "folder")))),
        ("wildcards not expanded", wildcards_not_expanded),
    ]


def main():
    tools, only = parse_tools()
    tool = tools["zeroscan"]
    checks = []
    for name, report, levels, linux, windows in CASES:
        expected = windows if tool.platform == "windows" else linux
        for level in levels:
            checks.append(("case: %s, level %r" % (name, level), case_check(tool, report, level, expected)))
    checks += [("failure: " + name, check) for name, check in failure_checks(tool)]
    run_checks(checks, only)


if __name__ == "__main__":
    main()
