"""Black-box robustness checks of both tools: a write that fails half way
through the output, and odd command lines (empty paths, paths longer than the
system allows, paths that hold a newline or other control characters)."""

import errno
import os
import resource
import signal

from harness import Scratch, parse_tools, read_file, run_checks, write_file

# Longer than PATH_MAX (4096 on Linux, 260 on Windows) as a whole, and a
# single name longer than NAME_MAX (255).
LONG_PATH = "d/" * 2100 + "f.txt"
LONG_NAME = "n" * 300 + ".txt"


def shown(path):
    """A path as eolmend prints it in a message: control characters (C0, DEL
    and C1) escaped, so that the message stays one line and cannot drive a
    terminal; an empty path shows as ''."""
    if path == "":
        return "''"
    escapes = {"\n": "\\n", "\r": "\\r", "\t": "\\t"}
    out = ""
    for ch in path:
        if ch in escapes:
            out += escapes[ch]
        elif ord(ch) < 0x20 or ord(ch) == 0x7F:
            out += "\\x%02x" % ord(ch)
        elif 0x80 <= ord(ch) <= 0x9F:
            out += "".join("\\x%02x" % b for b in ch.encode())
        else:
            out += ch
    return out


def file_size_limit(limit):
    """A preexec_fn under which writes beyond limit bytes fail with EFBIG
    (like ulimit -f, with SIGXFSZ ignored)."""

    def limit_file_size():
        signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
        resource.setrlimit(resource.RLIMIT_FSIZE, (limit, limit))

    return limit_file_size


def expect_message(status, out, err, subject, reason, platform):
    """eolmend's failure: exit 1 and one line naming subject. The reason is
    the C runtime's own text, so it is compared on Linux only."""
    assert (status, out) == (1, b""), "status %d, stdout %r" % (status, out)
    head = ("eolmend: %s: " % shown(subject)).encode()
    if platform == "linux":
        want = head + reason.encode() + b"\n"
        assert err == want, "stderr %r, want %r" % (err[:200], want[:200])
    else:
        assert err.startswith(head) and err.endswith(b"\n") and err.count(b"\n") == 1, "stderr %r" % err[:200]


def eolmend_checks(tool):
    linux = tool.platform == "linux"

    def output_fails_half_way():
        # 1 MiB of input, a limit of 300 KiB: the first blocks are written,
        # then a write fails well inside the file.
        data = b"some text\r\r\n" * 90000
        limit = 300 * 1024
        with Scratch() as d:
            write_file(d, "in.txt", data)
            status, out, err = tool.run(["in.txt", "out.txt"], d, preexec_fn=file_size_limit(limit))
            expect_message(status, out, err, "out.txt", os.strerror(errno.EFBIG), tool.platform)
            written = read_file(d, "out.txt")
            assert 0 < len(written) <= limit, "%d bytes written" % len(written)
            assert written == (b"some text\r\n" * 90000)[:len(written)], "the output written is corrupt"

    def odd_path_refused(input_path, output_path, subject, reason):
        def check():
            with Scratch() as d:
                write_file(d, "in.txt", b"a\r\r\n")
                status, out, err = tool.run([input_path, output_path], d)
                expect_message(status, out, err, subject, os.strerror(reason), tool.platform)
                assert sorted(os.listdir(d)) == ["in.txt"], "files made: %r" % os.listdir(d)
        return check

    def control_characters_in_existing_paths():
        # Linux names may hold any byte but / and NUL: such a file is opened
        # as typed.
        with Scratch() as d:
            write_file(d, "in\nput.txt", b"a\r\r\n")
            status, out, err = tool.run(["in\nput.txt", "out\x1b.txt"], d)
            assert (status, out, err) == (0, b"", b""), "status %d stderr %r" % (status, err)
            assert read_file(d, "out\x1b.txt") == b"a\r\n"

    def c1_controls_escaped():
        # Raw bytes 0x80-0x9f that start no UTF-8 character, and the UTF-8
        # forms of U+0080-U+009F (CSI, NEL), are escaped; characters whose
        # UTF-8 holds such bytes (报, ā) are shown as typed.
        cases = [
            (b"raw\x9b[2J.txt", b"raw\\x9b[2J.txt"),
            (b"utf8\xc2\x9b[2J\xc2\x85.txt", b"utf8\\xc2\\x9b[2J\\xc2\\x85.txt"),
            ("报ā.txt".encode(), "报ā.txt".encode()),
        ]
        for name, want in cases:
            with Scratch() as d:
                status, out, err = tool.run([name, "out.txt"], d)
                assert err == b"eolmend: " + want + b": No such file or directory\n", err

    checks = [
        ("empty input path", odd_path_refused("", "out.txt", "", errno.ENOENT)),
        ("empty output path", odd_path_refused("in.txt", "", "", errno.ENOENT)),
        ("input path too long", odd_path_refused(LONG_PATH, "out.txt", LONG_PATH, errno.ENAMETOOLONG)),
        ("output path too long", odd_path_refused("in.txt", LONG_PATH, LONG_PATH, errno.ENAMETOOLONG)),
        ("input name too long", odd_path_refused(LONG_NAME, "out.txt", LONG_NAME, errno.ENAMETOOLONG)),
        ("output name too long", odd_path_refused("in.txt", LONG_NAME, LONG_NAME, errno.ENAMETOOLONG)),
        ("newline in a missing input path",
         odd_path_refused("in.txt\nrm -rf x", "out.txt", "in.txt\nrm -rf x", errno.ENOENT)),
        ("newline in an output path that cannot be made",
         odd_path_refused("in.txt", "no\nwhere/out.txt", "no\nwhere/out.txt", errno.ENOENT)),
        ("terminal escape in a missing input path",
         odd_path_refused("\x1b[2J\x1b[31mred\r\x7f", "out.txt", "\x1b[2J\x1b[31mred\r\x7f", errno.ENOENT)),
    ]
    # The file-size limit is a host limit that the Windows runtime under Wine
    # reports as a different error, and Windows names hold no control
    # characters: both are checked on Linux only.
    if linux:
        checks += [
            ("output write fails half way", output_fails_half_way),
            ("control characters in existing paths", control_characters_in_existing_paths),
            ("C1 controls escaped", c1_controls_escaped),
        ]
    return checks


def zeroscan_checks(tool):
    good = b"0 parser errors\n0 parser warnings\n\n0 conformance checker errors\n"

    def fails_silently(path):
        def check():
            with Scratch() as d:
                write_file(d, "report.txt", good)
                for level in ("1", ""):
                    status, out, err = tool.run([path, level], d)
                    assert (status, out, err) == (1, b"", b""), "level %r: status %d, stdout %r, stderr %r" % (
                        level, status, out, err)
        return check

    def newline_in_existing_path():
        with Scratch() as d:
            write_file(d, "re\nport.txt", good)
            status, out, err = tool.run(["re\nport.txt", ""], d)
            assert (status, out, err) == (0, b"", b""), "status %d stderr %r" % (status, err)

    checks = [
        ("empty report path", fails_silently("")),
        ("report path too long", fails_silently(LONG_PATH)),
        ("report name too long", fails_silently(LONG_NAME)),
        ("newline in a missing report path", fails_silently("report.txt\n")),
    ]
    if tool.platform == "linux":
        checks += [("newline in an existing report path", newline_in_existing_path)]
    return checks


def main():
    tools, only = parse_tools()
    checks = [("eolmend: " + name, check) for name, check in eolmend_checks(tools["eolmend"])]
    checks += [("zeroscan: " + name, check) for name, check in zeroscan_checks(tools["zeroscan"])]
    run_checks(checks, only)


if __name__ == "__main__":
    main()
