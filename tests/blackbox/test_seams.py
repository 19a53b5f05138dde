"""Black-box checks of the tools where they meet a POSIX system: reads and
writes interrupted by a signal, short writes to a socket, read, write, close,
fstat and fcntl failures at a chosen call (made with strace's fault
injection), and names that look like descriptor names but are not, or name
another one."""

import errno
import os
import shutil
import signal
import socket
import subprocess

from harness import Scratch, parse_tools, read_file, run_checks, show, skip_check, write_file

BLOCK = 128 * 1024  # eolmend's reads, and its writes from a regular file
STRACE = shutil.which("strace")


def text(size):
    """size bytes of lines ending in CR CR LF, CR LF or LF; bytes 2 * BLOCK - 2
    and 2 * BLOCK - 1 are CR CR and the byte after them LF, so that two reads
    end in CRs held back for what follows."""
    ends = [b"\r\r\n", b"\r\n", b"\n"]
    lines = b"".join(b"line %d%s" % (i, ends[i % 3]) for i in range(size // 8 + 1))
    return (lines[:2 * BLOCK - 3] + b"x\r\r\n" + lines)[:size]


def mended(data):
    """eolmend's output on Linux: each CR before an LF dropped, and CR CR at
    the end made an LF."""
    out = data.replace(b"\r\n", b"\n")
    return out[:-2] + b"\n" if out.endswith(b"\r\r") else out


def settled(prefix):
    """What eolmend must have written when a read fails after prefix: the
    mended prefix less the CRs, up to two, held back for what follows them."""
    out = prefix.replace(b"\r\n", b"\n")
    for _ in range(2):
        if out.endswith(b"\r"):
            out = out[:-1]
    return out


def run(cmd, cwd):
    """Runs cmd in cwd with standard input from /dev/null; returns (status,
    stdout, stderr), the outputs captured through files."""
    # LeakSanitizer cannot run under strace; a sanitizer build says so.
    env = dict(os.environ, ASAN_OPTIONS=os.environ.get("ASAN_OPTIONS", "") + ":detect_leaks=0")
    with open(os.path.join(cwd, ".out"), "w+b") as out, open(os.path.join(cwd, ".err"), "w+b") as err:
        status = subprocess.call(cmd, cwd=cwd, env=env, stdin=subprocess.DEVNULL, stdout=out, stderr=err,
                                 timeout=60)
        out.seek(0)
        err.seek(0)
        return status, out.read(), err.read()


def inject(tool, args, cwd, calls, path, k, fault):
    """Runs the tool under strace with fault (error=EIO, retval=0 ...) at the
    k-th of its calls ("read", "%fstat" ...) on the file path names; returns
    (status, stdout, stderr) once strace has shown that it made the fault."""
    trace = os.path.join(cwd, ".trace")
    # With -P, strace counts and tampers with the calls on that file alone.
    strace = [STRACE, "-o", trace, "-e", "quiet=path-resolution", "-P", os.path.join(cwd, path),
              "-e", "trace=" + calls, "-e", "inject=%s:%s:when=%d" % (calls, fault, k)]
    status, out, err = run(strace + [tool.path] + args, cwd)
    with open(trace) as f:
        assert "(INJECTED)" in f.read(), "strace made no fault at call %d of %s" % (k, calls)
    return status, out, err


def eolmend_faults():
    """Faults at the seams, and what eolmend must make of them: (name, calls,
    file, k, fault, status, stderr, output). A retried call leaves the output
    whole; a failure says so once, keeps what was settled and writes no more."""
    data = text(3 * BLOCK + 5000)
    whole = mended(data)
    io_error = os.strerror(errno.EIO).encode()
    return [
        ("a read interrupted", "read", "in.txt", 2, "error=EINTR", 0, b"", whole),
        # Nothing read, nothing opened: the output stays as it was.
        ("the first read fails", "read", "in.txt", 1, "error=EIO", 1,
         b"eolmend: in.txt: " + io_error + b"\n", b"precious\n"),
        ("a write interrupted", "write", "out.txt", 2, "error=EINTR", 0, b"", whole),
        ("a read fails after two blocks", "read", "in.txt", 3, "error=EIO", 1,
         b"eolmend: in.txt: " + io_error + b"\n", settled(data[:2 * BLOCK])),
        ("a full disk at the second block", "write", "out.txt", 2, "error=ENOSPC", 1,
         b"eolmend: out.txt: " + os.strerror(errno.ENOSPC).encode() + b"\n", whole[:BLOCK]),
        ("a write that takes nothing", "write", "out.txt", 1, "retval=0", 1,
         b"eolmend: out.txt: " + os.strerror(errno.ENOSPC).encode() + b"\n", b""),
        ("the output's close fails", "close", "out.txt", 1, "error=EIO", 1,
         b"eolmend: out.txt: " + io_error + b"\n", whole),
        # The descriptor is gone after an interrupted close; nothing failed.
        ("the output's close interrupted", "close", "out.txt", 1, "error=EINTR", 0, b"", whole),
        # An output whose identity cannot be read might be the input: it is
        # left as it was.
        ("the output's identity cannot be read", "%fstat", "out.txt", 1, "error=EIO", 1,
         b"eolmend: out.txt: " + io_error + b"\n", b"precious\n"),
        ("the output's size cannot be read", "%fstat", "out.txt", 2, "error=EIO", 1,
         b"eolmend: out.txt: " + io_error + b"\n", b"precious\n"),
        ("the output cannot be emptied", "ftruncate", "out.txt", 1, "error=EIO", 1,
         b"eolmend: out.txt: " + io_error + b"\n", b"precious\n"),
        # The input's fstat calls, in order: its kind once opened, its mode
        # for a new output, its identity against the output's, and the guess
        # of how to batch the writes, where a failure costs speed only. Each
        # failure on the input names INPUT.
        ("the input's kind cannot be read", "%fstat", "in.txt", 1, "error=EIO", 1,
         b"eolmend: in.txt: " + io_error + b"\n", b"precious\n"),
        ("the input's mode cannot be read", "%fstat", "in.txt", 2, "error=EIO", 1,
         b"eolmend: in.txt: " + io_error + b"\n", b"precious\n"),
        ("the input's identity cannot be read", "%fstat", "in.txt", 3, "error=EIO", 1,
         b"eolmend: in.txt: " + io_error + b"\n", b"precious\n"),
        ("the input's kind for the writes cannot be read", "%fstat", "in.txt", 4, "error=EIO", 0, b"", whole),
    ], data


# Every call eolmend makes on the descriptor of a file it opened, each made to fail
# at every one of its calls in turn: (calls, file). A run either does it all
# (the call's failure changes nothing that counts: closing the input, the
# guess of how to batch writes) or fails with one message that names the file
# whose call failed and the reason the system gave.
DESCRIPTOR_CALLS = [
    ("%fstat", "in.txt"), ("read", "in.txt"), ("close", "in.txt"),
    ("%fstat", "out.txt"), ("ftruncate", "out.txt"), ("write", "out.txt"), ("close", "out.txt"),
]


def fault_checks(tools):
    eolmend = tools["eolmend"]
    faults, data = eolmend_faults()

    def fault_check(calls, path, k, fault, status, err, output):
        def check():
            with Scratch() as d:
                write_file(d, "in.txt", data)
                write_file(d, "out.txt", b"precious\n")
                got = inject(eolmend, ["in.txt", "out.txt"], d, calls, path, k, fault)
                assert got == (status, b"", err), "status %d, stdout %r, stderr %r" % got
                written = read_file(d, "out.txt")
                assert written == output, "output %s, want %s" % (show(written), show(output))
        return check

    def zeroscan_read_interrupted():
        report = b"Parsing\n0 parser errors\n0 parser warnings\nsummary\n0 conformance checker errors\n"
        with Scratch() as d:
            write_file(d, "report.txt", report)
            got = inject(tools["zeroscan"], ["report.txt", "3"], d, "read", "report.txt", 1, "error=EINTR")
            assert got == (0, b"", b""), "status %d, stdout %r, stderr %r" % got

    def inherited_check_fails():
        # The check that an inherited descriptor was open at the start fails
        # for another reason than a closed descriptor: that reason is said.
        # (args, the file the descriptor is open on, fault, stderr)
        for args, path, fault, err in (
                (["in.txt", "/dev/stdout"], ".out", "error=EIO", b"eolmend: /dev/stdout: Input/output error\n"),
                (["/dev/stdin", "out.txt"], "/dev/null", "error=EPERM",
                 b"eolmend: /dev/stdin: " + os.strerror(errno.EPERM).encode() + b"\n")):
            with Scratch() as d:
                write_file(d, "in.txt", b"a\r\r\n")
                write_file(d, "out.txt", b"precious\n")
                got = inject(eolmend, args, d, "fcntl", path, 1, fault)
                assert got == (1, b"", err), "%r: status %d, stdout %r, stderr %r" % ((args,) + got)
                assert read_file(d, "out.txt") == b"precious\n", "%r: out.txt changed" % args

    def every_descriptor_call():
        for calls, path in DESCRIPTOR_CALLS:
            failures = 0
            for k in range(1, 100):
                with Scratch() as d:
                    write_file(d, "in.txt", data)
                    write_file(d, "out.txt", b"precious\n")
                    try:
                        status, out, err = inject(eolmend, ["in.txt", "out.txt"], d, calls, path, k, "error=EIO")
                    except AssertionError:
                        break  # no k-th call: every one has failed once
                    where = "%s call %d on %s" % (calls, k, path)
                    if status == 0:
                        assert (out, err) == (b"", b""), "%s: stdout %r, stderr %r" % (where, out, err)
                        assert read_file(d, "out.txt") == mended(data), "%s: the output is not whole" % where
                    else:
                        want = ("eolmend: %s: %s\n" % (path, os.strerror(errno.EIO))).encode()
                        assert (status, out, err) == (1, b"", want), "%s: status %d, stdout %r, stderr %r" % (
                            (where, status, out, err))
                        failures += 1
            assert failures > 0 or calls == "close" and path == "in.txt", "no %s on %s failed the run" % (calls, path)

    checks = [("eolmend: " + name, fault_check(*row)) for name, *row in faults]
    checks.append(("eolmend: each failed call on a descriptor names its file", every_descriptor_call))
    checks.append(("eolmend: the check of an inherited descriptor fails", inherited_check_fails))
    checks.append(("zeroscan: a first read interrupted", zeroscan_read_interrupted))
    return checks


def short_writes_to_a_socket(tool):
    def check():
        # A socket with a small buffer takes part of each write; stopping and
        # continuing eolmend ends the write it waits in, short.
        data = text(3 * BLOCK + 5000)
        with Scratch() as d:
            write_file(d, "in.txt", data)
            reader, writer = socket.socketpair()
            writer.setsockopt(socket.SOL_SOCKET, socket.SO_SNDBUF, 4096)
            reader.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 4096)
            with open(os.path.join(d, ".err"), "w+b") as err:
                proc = subprocess.Popen(tool.emulator + [tool.path, "in.txt", "/dev/stdout"], cwd=d,
                                        stdin=subprocess.DEVNULL, stdout=writer, stderr=err)
                writer.close()
                got = bytearray()
                try:
                    while True:
                        os.kill(proc.pid, signal.SIGSTOP)
                        os.kill(proc.pid, signal.SIGCONT)
                        chunk = reader.recv(4096)
                        if not chunk:
                            break
                        got += chunk
                    status = proc.wait(timeout=60)
                finally:
                    reader.close()
                    proc.kill()
                    proc.wait()
                err.seek(0)
                message = err.read()
            assert (status, message) == (0, b""), "status %d, stderr %r" % (status, message)
            assert bytes(got) == mended(data), "got %s" % show(bytes(got))
    return check


def name_checks(tool):
    """Names of inherited descriptors, and names that only look like one: a
    plain path, opened as such."""
    shown = mended(b"a\r\r\nb\r\n")
    enoent = os.strerror(errno.ENOENT).encode()
    eisdir = os.strerror(errno.EISDIR).encode()
    enotdir = os.strerror(errno.ENOTDIR).encode()
    rows = [
        # (input, output, status, stdout, stderr)
        ("in.txt", "/dev/stderr", 0, b"", shown),
        ("in.txt", "/dev/fd/2", 0, b"", shown),
        ("/dev/fd/", "out.txt", 1, b"", b"eolmend: /dev/fd/: " + eisdir + b"\n"),
        ("in.txt", "/dev/fd/", 1, b"", b"eolmend: /dev/fd/: " + eisdir + b"\n"),
        ("/proc/self/fd/", "out.txt", 1, b"", b"eolmend: /proc/self/fd/: " + eisdir + b"\n"),
        ("/dev/fd/3x", "out.txt", 1, b"", b"eolmend: /dev/fd/3x: " + enoent + b"\n"),
        # '/' and ':' stand right below and above the digits.
        ("/dev/fd/0/", "out.txt", 1, b"", b"eolmend: /dev/fd/0/: " + enotdir + b"\n"),
        ("/dev/fd/0:", "out.txt", 1, b"", b"eolmend: /dev/fd/0:: " + enoent + b"\n"),
        # 2^32 and 2^32 + 1: no descriptor, whatever an int makes of them.
        ("/dev/fd/4294967296", "out.txt", 1, b"", b"eolmend: /dev/fd/4294967296: " + enoent + b"\n"),
        ("in.txt", "/dev/fd/4294967297", 1, b"", b"eolmend: /dev/fd/4294967297: " + enoent + b"\n"),
    ]

    def check():
        for in_name, out_name, status, out, err in rows:
            with Scratch() as d:
                write_file(d, "in.txt", b"a\r\r\nb\r\n")
                got = tool.run([in_name, out_name], d)
                assert got == (status, out, err), "%s %s: status %d, stdout %r, stderr %r" % (
                    (in_name, out_name) + got)
    return check


def main():
    tools, only = parse_tools()
    eolmend = tools["eolmend"]
    checks = [
        ("eolmend: descriptor names and names like them", name_checks(eolmend)),
        ("eolmend: short writes to a socket", short_writes_to_a_socket(eolmend)),
    ]
    if eolmend.emulator:
        skipped = "strace would trace the emulator, not the tool"
    elif not STRACE:
        skipped = None
        skip_check("strace", "the injected faults (Debian package strace)")
    else:
        skipped = None
        checks += fault_checks(tools)
    if eolmend.platform != "linux":
        # The descriptors, signals and system calls here are POSIX matters.
        checks = [(name, lambda: None) for name, _ in checks]
        print("skipped: POSIX only, %d checks counted as passed" % len(checks))
    elif skipped:
        print("skipped: the injected faults: " + skipped)
    run_checks(checks, only)


if __name__ == "__main__":
    main()
