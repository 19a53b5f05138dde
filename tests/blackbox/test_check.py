"""Black-box tests of eolmend --check: on every case of test_eolmend's table
its status says whether the copy's output differs from the input, and its
--explain line names the first line that differs; nothing is written. Then
several files in one run, and the files it cannot read."""

import os
import resource
import subprocess

from harness import Scratch, parse_tools, peak_memory, read_file, run_checks, show, write_file
from test_eolmend import BLOCK, CASES

UTF16_INPUT = b"\xff\xfea\x00\r\x00\n\x00"


def snapshot(d):
    """Every file and folder under d with its bytes and modification time."""
    files = {}
    for folder, names, file_names in os.walk(d):
        for name in names + file_names:
            path = os.path.join(folder, name)
            files[path] = (read_file(folder, name) if name in file_names else None, os.stat(path).st_mtime_ns)
    return files


def first_difference(a, b):
    n = min(len(a), len(b))
    for i in range(n):
        if a[i] != b[i]:
            return i
    return n


def out_lines(tool, out):
    end = b"\r\n" if tool.platform == "windows" else b"\n"
    assert out.count(b"\n") == out.count(end), "stdout has a bare LF: %r" % out
    return out.decode("utf-8").split(end.decode())[:-1] if out else []


def case_check(tool, data):
    """The copy's output against the input decides --check's status."""
    def check():
        with Scratch() as d:
            write_file(d, "in.txt", data)
            assert tool.run(["in.txt", "out.txt"], d)[0] == 0, "the copy failed"
            mended = read_file(d, "out.txt")
            os.remove(os.path.join(d, "out.txt"))
            before = snapshot(d)
            differs = mended != data
            assert tool.run(["--check", "in.txt"], d) == (int(differs), b"", b""), \
                "input %s: want status %d" % (show(data), differs)
            status, out, err = tool.run(["--check", "--explain", "in.txt"], d)
            assert (status, err) == (int(differs), b""), "--explain: status %d stderr %r" % (status, err)
            lines = out_lines(tool, out)
            if differs:
                line_no = data[:first_difference(data, mended)].count(b"\n") + 1
                assert len(lines) == 1 and lines[0].startswith("in.txt:%d: " % line_no), \
                    "input %s: %r, want line %d" % (show(data), lines, line_no)
            else:
                assert lines == [], "input %s: %r for a clean file" % (show(data), lines)
            assert snapshot(d) == before, "files changed: %r" % sorted(os.listdir(d))
    return check


# (input, what the explanation says after "in.txt:LINE: ", linux, windows;
# None where that platform leaves the input as it is).
ENDINGS = [
    (b"a\r\n", "ends with CR LF, mended to LF", None),
    (b"a\nb\r\r\n", "ends with CR CR LF, mended to CR LF", "ends with LF, mended to CR LF"),
    (b"a\r\nb\r\r\n", "ends with CR LF, mended to LF", "ends with CR CR LF, mended to CR LF"),
    (b"a\r\nb\r\r\r\n", "ends with CR LF, mended to LF", "ends with CR CR CR LF, mended to CR CR LF"),
    (b"a\r\r\r\r\r\n", "ends with 5 CRs and LF, mended to 4 CRs and LF",
     "ends with 5 CRs and LF, mended to 4 CRs and LF"),
    (b"a\r\n\r\r", "ends with CR LF, mended to LF", "ends with CR CR and no LF, mended to CR LF"),
    (b"x\r\r", "ends with CR CR and no LF, mended to LF", "ends with CR CR and no LF, mended to CR LF"),
    (b"x\r\r\r", "ends with CR CR CR and no LF, mended to CR LF", "ends with CR CR CR and no LF, mended to CR CR LF"),
    (b"a\r\n\x1ab\r\n", "ends with CR LF, mended to LF", "holds a Ctrl-Z, where mending ends the text"),
    (b"x\rb\n", None, "ends with LF, mended to CR LF"),
]


def ending_check(tool, data, linux, windows):
    want = windows if tool.platform == "windows" else linux

    def check():
        with Scratch() as d:
            write_file(d, "in.txt", data)
            status, out, err = tool.run(["--check", "--explain", "in.txt"], d)
            lines = out_lines(tool, out)
            assert (status, err) == (0 if want is None else 1, b""), "status %d stderr %r" % (status, err)
            assert [l.split(": ", 1)[1] for l in lines] == ([] if want is None else [want]), "stdout %r" % lines
    return check


def many_files(tool):
    """Each file is checked, in order; the status is the worst."""
    changing = b"a\r\r\n"
    clean = b"a\r\n" if tool.platform == "windows" else b"a\n"
    windows = tool.platform == "windows"

    def run(d, names, explain=True):
        args = ["--check"] + (["--explain"] if explain else []) + names
        status, out, err = tool.run(args, d)
        return status, out_lines(tool, out), err.decode("utf-8", "replace").splitlines()

    def check():
        with Scratch() as d:
            write_file(d, "clean.txt", clean)
            write_file(d, "clean2.txt", clean)
            write_file(d, "dirty.txt", changing)
            write_file(d, "dirty2.txt", b"ok\r\n" * 3 + changing)
            write_file(d, "wide.txt", UTF16_INPUT)
            os.mkdir(os.path.join(d, "folder"))
            before = snapshot(d)
            assert run(d, ["clean.txt", "clean2.txt"]) == (0, [], [])
            assert run(d, ["clean.txt", "dirty.txt", "clean2.txt", "dirty2.txt"]) == (
                1, ["dirty.txt:1: ends with CR CR LF, mended to CR LF",
                    "dirty2.txt:4: ends with CR CR LF, mended to CR LF" if windows else
                    "dirty2.txt:1: ends with CR LF, mended to LF"], [])
            assert run(d, ["dirty.txt", "clean.txt"], explain=False) == (1, [], [])
            # A file that cannot be read is 2, with its message, and the
            # files after it are still checked.
            status, lines, errs = run(d, ["missing.txt", "dirty.txt", "folder", "wide.txt", "clean.txt"])
            assert (status, lines) == (2, ["dirty.txt:1: ends with CR CR LF, mended to CR LF"]), (status, lines)
            assert errs == ["eolmend: missing.txt: No such file or directory", "eolmend: folder: Is a directory",
                            "eolmend: wide.txt: UTF-16 text is not supported"], errs
            assert run(d, ["clean.txt", "wide.txt"], explain=False)[0] == 2
            assert run(d, ["wide.txt", "dirty.txt"], explain=False)[0] == 2
            # The same file twice is checked twice.
            assert run(d, ["dirty.txt", "dirty.txt"])[1] == ["dirty.txt:1: ends with CR CR LF, mended to CR LF"] * 2
            assert snapshot(d) == before, "files changed: %r" % sorted(os.listdir(d))
    return check


def long_runs(tool):
    """Line numbers and CR runs across the read block's edge."""
    def check():
        windows = tool.platform == "windows"
        # (input, line on Linux, line on Windows)
        for data, linux, windows_line in ((b"x" * (BLOCK - 1) + b"\r\ny\r\r\n", 1, 2),
                                          (b"x\r\n" * (BLOCK // 3 + 3) + b"z\r\r\n", 1, BLOCK // 3 + 4),
                                          (b"x\n" * (BLOCK // 2 + 3) + b"z\r\r\n", BLOCK // 2 + 4, 1),
                                          (b"x" * (BLOCK - 2) + b"\r\r\r\r\n", 1, 1),
                                          (b"x" * (3 * BLOCK) + b"\n" + b"y" * BLOCK + b"\r\r\n", 2, 1)):
            line_no = windows_line if windows else linux
            with Scratch() as d:
                write_file(d, "in.txt", data)
                status, out, err = tool.run(["--check", "--explain", "in.txt"], d)
                lines = out_lines(tool, out)
                assert status == 1 and len(lines) == 1 and lines[0].startswith("in.txt:%d: " % line_no), \
                    "input %s: %r, want line %d" % (show(data), lines, line_no)
    return check


def from_a_pipe(tool):
    """Standard input as a pipe, and a file's status read from its bytes."""
    def check():
        for data, status in ((b"a\n", 0), (b"a\r\r\n", 1)):
            p = subprocess.run(tool.emulator + [tool.path, "--check", "/dev/stdin"], input=data, capture_output=True, timeout=20)
            assert (p.returncode, p.stdout, p.stderr) == (status, b"", b""), "input %r: %r" % (data, p)
    return check


def memory_stays_fixed(tool):
    """96 MiB of clean lines, read to the end, and one line of 96 MiB, under
    an address-space limit of 32 MiB: a copy of the file would not fit; or,
    for a build that cannot start within it, by the peak resident memory."""
    def limit():
        resource.setrlimit(resource.RLIMIT_AS, (32 << 20, 32 << 20))

    def check():
        with Scratch() as d:
            # A sanitizer's build reserves far more address space to start.
            write_file(d, "small.txt", b"a\n")
            limited = tool.run(["--check", "small.txt"], d, preexec_fn=limit) == (0, b"", b"")
            with open(os.path.join(d, "lines.txt"), "wb") as f:
                for _ in range(96):
                    f.write(b"line\n" * (1 << 18))
            with open(os.path.join(d, "long.txt"), "wb") as f:
                for _ in range(96):
                    f.write(b"x" * (1 << 20))
                f.write(b"\r\r\n")
            args = ["--check", "--explain", "lines.txt", "long.txt"]
            want = (1, b"long.txt:1: ends with CR CR LF, mended to CR LF\n", b"")
            if limited:
                got = tool.run(args, d, preexec_fn=limit)
                assert got == want, "got %r" % (got,)
                return
            # Where the limit leaves no room to start, the peak that the big
            # files add to a small file's must stay far below their size.
            status, out, err, small = peak_memory(tool, ["--check", "small.txt"], d)
            assert (status, out, err) == (0, b"", b""), "small.txt: %r" % ((status, out, err),)
            status, out, err, big = peak_memory(tool, args, d)
            assert (status, out, err) == want, "got %r" % ((status, out, err),)
            assert big - small < 16 << 20, "the peak grew by %d bytes over 192 MiB of input" % (big - small)
    return check


def main():
    tools, only = parse_tools()
    tool = tools["eolmend"]
    checks = []
    for name, data, linux, windows in CASES:
        checks.append(("agrees with the copy: " + name, case_check(tool, data)))
    for data, linux, windows in ENDINGS:
        checks.append(("explained: %r" % data, ending_check(tool, data, linux, windows)))
    checks += [("several files", many_files(tool)), ("long lines and CR runs", long_runs(tool))]
    if tool.platform == "linux":
        checks += [("from a pipe", from_a_pipe(tool)), ("memory stays fixed", memory_stays_fixed(tool))]
    run_checks(checks, only)


if __name__ == "__main__":
    main()
