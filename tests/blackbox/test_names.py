"""Black-box checks of the names and paths the tools take, on both
platforms: names outside ASCII (under Wine, with LANG=C.UTF-8 so that they
reach the program as typed) and paths over 260 characters."""

import os

from harness import Scratch, Tool, parse_tools, read_file, run_checks, write_file

GOOD = b"0 parser errors\n0 parser warnings\n\n0 conformance checker errors\n"
NAMES = ["テスト.txt", "报告.txt", "café.txt"]


def nested_path(d, total=300):
    """Makes folders under d so that their path and a file name in them come
    to at least total characters; returns the relative folder path."""
    parts = []
    while len("/".join(parts)) < total:
        parts.append("folder-%02d-" % len(parts) + "x" * 40)
    os.makedirs(os.path.join(d, *parts))
    return "/".join(parts)


def checks_for(eolmend, zeroscan):
    windows = eolmend.platform == "windows"
    native = (lambda p: p.replace("/", "\\")) if windows else (lambda p: p)
    end = b"\r\n" if windows else b"\n"

    def eolmend_names():
        for name in NAMES:
            out_name = "出力-" + name
            with Scratch() as d:
                write_file(d, name, b"a\r\r\n")
                status, out, err = eolmend.run([name, out_name], d)
                assert (status, out, err) == (0, b"", b""), "%s: status %d stderr %r" % (name, status, err)
                assert read_file(d, out_name) == b"a\r\n", name

    def missing_names_shown_readably():
        for name in NAMES:
            with Scratch() as d:
                status, out, err = eolmend.run([name, "out.txt"], d)
                want = ("eolmend: %s: No such file or directory" % name).encode() + end
                assert (status, err) == (1, want), "%s: status %d stderr %r" % (name, status, err)
                assert not os.path.exists(os.path.join(d, "out.txt"))

    def zeroscan_names():
        for name in NAMES:
            with Scratch() as d:
                write_file(d, name, GOOD)
                status, out, err = zeroscan.run([name, "3"], d)
                assert (status, out, err) == (0, b"", b""), "%s: status %d" % (name, status)

    def long_paths():
        with Scratch() as d:
            folder = nested_path(d)
            write_file(d, folder + "/in.txt", b"a\r\r\n")
            write_file(d, folder + "/report.txt", GOOD)
            long_in = native(folder + "/in.txt")
            long_out = native(folder + "/out.txt")
            assert len(long_in) > 300
            status, out, err = eolmend.run([long_in, long_out], d)
            assert (status, err) == (0, b""), "status %d stderr %r" % (status, err)
            assert read_file(d, folder + "/out.txt") == b"a\r\n"
            status, out, err = zeroscan.run([native(folder + "/report.txt"), "3"], d)
            assert status == 0, "zeroscan: status %d" % status

    def layout_controls_escaped():
        # A line separator would start a new line in a log viewer, and RLO
        # would show the rest of the line backwards: both are escaped, in a
        # name Windows can hold too. Their neighbours U+2027 and U+202F show
        # as typed.
        with Scratch() as d:
            status, out, err = eolmend.run(["a\u2028b\u202e\u2027\u202ftxt.exe", "out.txt"], d)
            want = "eolmend: a\\xe2\\x80\\xa8b\\xe2\\x80\\xae\u2027\u202ftxt.exe: No such file or directory"
            assert (status, err) == (1, want.encode() + end), "status %d stderr %r" % (status, err)

    def invisible_characters_escaped():
        # A zero width space, a soft hyphen and a tag character show as
        # nothing: a<U+200B>b would read as ab. Their bytes are escaped.
        with Scratch() as d:
            status, out, err = eolmend.run(["a\u200bb\u00adc\U000e0041d", "out.txt"], d)
            want = b"eolmend: a\\xe2\\x80\\x8bb\\xc2\\xadc\\xf3\\xa0\\x81\\x81d: No such file or directory"
            assert (status, err) == (1, want + end), "status %d stderr %r" % (status, err)

    def empty_names_shown():
        # An empty INPUT or OUTPUT is named '' in its message, not left blank,
        # and a name of two quotes shows otherwise.
        for args, shown in ((["", "out.txt"], b"''"), (["in.txt", ""], b"''"),
                            (["''", "out.txt"], b"\\x27\\x27"), (["in.txt", "''/x"], b"''/x")):
            with Scratch() as d:
                write_file(d, "in.txt", b"a\r\r\n")
                status, out, err = eolmend.run(args, d)
                want = b"eolmend: " + shown + b": No such file or directory" + end
                assert (status, err) == (1, want), "%r: status %d stderr %r" % (args, status, err)

    def lone_surrogate_escaped():
        # A Windows name may hold an unpaired surrogate; its WTF-8 form is no
        # valid UTF-8, so the message shows its bytes escaped. On Linux the
        # same bytes as a name are shown the same way.
        with Scratch() as d:
            if windows:
                exe = "Z:" + eolmend.path.replace("/", "\\")
                spawner = Tool(eolmend.spawner, eolmend.emulator, "windows")
                status, out, err = spawner.run([exe, "\\ud800.txt", "out.txt"], d)
            else:
                status, out, err = eolmend.run([b"\xed\xa0\x80.txt", "out.txt"], d)
            want = b"eolmend: \\xed\\xa0\\x80.txt: No such file or directory"
            assert status == 1 and err.rstrip(b"\r\n") == want, "status %d stderr %r" % (status, err)
            err.decode("utf-8")

    checks = [
        ("eolmend: names outside ASCII", eolmend_names),
        ("eolmend: missing names shown readably", missing_names_shown_readably),
        ("zeroscan: names outside ASCII", zeroscan_names),
        ("both: paths over 300 characters", long_paths),
        ("eolmend: separators and bidirectional controls are escaped", layout_controls_escaped),
        ("eolmend: characters that show as nothing are escaped", invisible_characters_escaped),
        ("eolmend: empty names shown as '', two quotes otherwise", empty_names_shown),
    ]
    if not windows or eolmend.spawner:
        checks.append(("eolmend: a lone surrogate in a name is shown escaped", lone_surrogate_escaped))
    return checks


def main():
    tools, only = parse_tools()
    run_checks(checks_for(tools["eolmend"], tools["zeroscan"]), only)


if __name__ == "__main__":
    main()
