"""Black-box checks, under Wine, that a read or write that fails on Windows
says why in the words Linux uses: an I/O error (made by strace's fault
injection on the Linux call underneath Wine), a full disk (a 64 KiB tmpfs,
or an injected ENOSPC), and a reader that has left the help's pipe."""

import errno
import os
import shutil
import subprocess

from harness import Scratch, read_file, run_checks, parse_tools, show, wine_env, wine_once_more, write_file

STRACE = shutil.which("strace")
BIG = b"line one\r\r\nline two\r\n" * 40000  # 840,000 bytes: several blocks


def reason(code):
    return os.strerror(code).encode()


def run(tool, args, cwd, stdout=None, prefix=()):
    """Runs the tool (under prefix, e.g. strace) in cwd with standard input
    from /dev/null; returns (status, stderr), a run that Wine failed to start
    made once more. Standard output goes to stdout (a descriptor) or to
    /dev/null."""
    err_path = os.path.join(cwd, ".stderr")

    def start():
        with open(err_path, "w+b") as err:
            status = subprocess.call(list(prefix) + tool.emulator + [tool.path] + args, cwd=cwd, env=wine_env(),
                                     stdin=subprocess.DEVNULL,
                                     stdout=stdout if stdout is not None else subprocess.DEVNULL,
                                     stderr=err, timeout=120)
            err.seek(0)
            return status, b"", err.read()

    status, _, err = wine_once_more(start(), start)
    return status, err


def injected(tool, args, cwd, path, calls, fault):
    """Runs the tool under strace -f, which follows Wine into the program,
    with fault made at the calls on the file path names (-P: Wine's own
    files are left alone); returns (status, stderr) once strace has shown
    that it made the fault."""
    trace = os.path.join(cwd, ".trace")
    strace = [STRACE, "-f", "-o", trace, "-e", "quiet=path-resolution", "-P", os.path.join(cwd, path),
              "-e", "trace=" + calls, "-e", "inject=%s:%s" % (calls, fault)]
    got = run(tool, args, cwd, prefix=strace)
    with open(trace) as f:
        assert "(INJECTED)" in f.read(), "strace made no fault (%s %s)" % (calls, fault)
    return got


def mount_tmpfs(folder):
    """Mounts a 64 KiB tmpfs on folder; False if it cannot. Wine's server
    opens the files, so the mount must be one that it sees: no private
    namespace (unshare), a mount by root."""
    if os.geteuid() != 0 or not shutil.which("mount"):
        return False
    return subprocess.call(["mount", "-t", "tmpfs", "-o", "size=64k", "tmpfs", folder],
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL) == 0


def mended(tool):
    """eolmend.exe's whole output for BIG, for the kept prefixes below."""
    with Scratch() as d:
        write_file(d, "in.txt", BIG)
        got = run(tool, ["in.txt", "out.txt"], d)
        assert got == (0, b""), "a plain run: %r" % (got,)
        return read_file(d, "out.txt")


def eolmend_checks(tool):
    whole = []

    def kept_prefix(out):
        if not whole:
            whole.append(mended(tool))
        assert whole[0].startswith(out), "the output %s is no prefix of the whole" % show(out)
        return len(out)

    def faults():
        # Wine reads a file's bytes with read (its pread64 of the first 23
        # bytes only tells the file's kind), and writes them with write.
        # (name, file, calls, fault, stderr, output kept)
        io_in = b"eolmend: in.txt: " + reason(errno.EIO) + b"\r\n"
        io_out = b"eolmend: out.txt: " + reason(errno.EIO) + b"\r\n"
        full = b"eolmend: out.txt: " + reason(errno.ENOSPC) + b"\r\n"
        rows = [
            ("the first read fails", "in.txt", "read", "error=EIO:when=1", io_in, "untouched"),
            ("a read fails after a block", "in.txt", "read", "error=EIO:when=2", io_in, "some"),
            ("a write fails", "out.txt", "write", "error=EIO:when=2", io_out, "some"),
            ("a full disk at the second write", "out.txt", "write", "error=ENOSPC:when=2", full, "some"),
        ]
        for name, path, calls, fault, err, kept in rows:
            with Scratch() as d:
                write_file(d, "in.txt", BIG)
                write_file(d, "out.txt", b"precious\n")
                got = injected(tool, ["in.txt", "out.txt"], d, path, calls, fault)
                assert got == (1, err), "%s: status %d, stderr %r" % ((name,) + got)
                out = read_file(d, "out.txt")
                if kept == "untouched":
                    assert out == b"precious\n", "%s: the output changed: %s" % (name, show(out))
                else:
                    assert kept_prefix(out) > 0, "%s: nothing kept" % name

    def full_tmpfs():
        # A 64 KiB file system as the output's folder.
        with Scratch() as d:
            small = os.path.join(d, "small")
            os.mkdir(small)
            assert mount_tmpfs(small), "the tmpfs could not be mounted"
            try:
                write_file(d, "in.txt", BIG)
                got = run(tool, ["in.txt", "small/out.txt"], d)
                want = b"eolmend: small/out.txt: " + reason(errno.ENOSPC) + b"\r\n"
                assert got == (1, want), "status %d, stderr %r" % got
                out = read_file(small, "out.txt")
                assert kept_prefix(out) == 64 * 1024, "kept %d bytes, want the 64 KiB that fit" % len(out)
            finally:
                subprocess.call(["umount", "-l", small])

    def every_descriptor_call():
        # Each Linux call Wine makes on the descriptor of the input or the
        # output, failed at every one of its calls in turn (-P counts the
        # calls on that file alone): a run does it all, or fails with one
        # message that names the file whose call failed and says EIO, the
        # system's reason, never one of the runtime's own such as EMFILE.
        # (calls, file, whether some call must fail the run)
        rows = [("%fstat", "in.txt", True), ("%statfs", "in.txt", False), ("fcntl", "in.txt", False),
                ("pread64", "in.txt", False), ("read", "in.txt", True), ("lseek", "in.txt", False),
                ("fgetxattr", "in.txt", False), ("close", "in.txt", False),
                ("%fstat", "out.txt", True), ("%statfs", "out.txt", False), ("fcntl", "out.txt", False),
                ("pread64", "out.txt", False), ("lseek", "out.txt", True), ("fgetxattr", "out.txt", False),
                ("ftruncate", "out.txt", False), ("write", "out.txt", True), ("close", "out.txt", False)]
        data = b"a\r\r\nb\r\n"
        with Scratch() as d:
            write_file(d, "in.txt", data)
            assert run(tool, ["in.txt", "out.txt"], d) == (0, b""), "a plain run fails"
            whole = read_file(d, "out.txt")
        for calls, path, must_fail in rows:
            failures = 0
            for k in range(1, 100):
                with Scratch() as d:
                    write_file(d, "in.txt", data)
                    write_file(d, "out.txt", b"precious\n")
                    try:
                        status, err = injected(tool, ["in.txt", "out.txt"], d, path, calls,
                                               "error=EIO:when=%d" % k)
                    except AssertionError:
                        break  # no k-th call: every one has failed once
                    where = "%s call %d on %s" % (calls, k, path)
                    if status == 0:
                        assert err == b"", "%s: stderr %r" % (where, err)
                        assert read_file(d, "out.txt") == whole, "%s: the output is not whole" % where
                    else:
                        want = b"eolmend: " + path.encode() + b": " + reason(errno.EIO) + b"\r\n"
                        assert (status, err) == (1, want), "%s: status %d, stderr %r" % (where, status, err)
                        failures += 1
            assert failures > 0 or not must_fail, "no %s on %s failed the run" % (calls, path)

    def in_place_identity():
        # --in-place opens the file and its replacement through a handle of
        # its own: a failed fstat under either (Wine's GetFileType, among
        # others) is the system's EIO, never the runtime's EMFILE, and the
        # file stays old or becomes whole.
        data = b"a\r\r\nb\r\n"
        with Scratch() as d:
            write_file(d, "in.txt", data)
            assert run(tool, ["--in-place", "in.txt"], d) == (0, b""), "a plain run fails"
            whole = read_file(d, "in.txt")
        failures = 0
        for k in range(1, 100):
            with Scratch() as d:
                write_file(d, "in.txt", data)
                try:
                    status, err = injected(tool, ["--in-place", "in.txt"], d, "in.txt", "%fstat",
                                           "error=EIO:when=%d" % k)
                except AssertionError:
                    break  # no k-th call: every one has failed once
                where = "%%fstat call %d on in.txt" % k
                got = read_file(d, "in.txt")
                if status == 0:
                    assert (err, got) == (b"", whole), "%s: stderr %r, file %r" % (where, err, got)
                else:
                    want = b"eolmend: in.txt: " + reason(errno.EIO)
                    assert status == 1 and err.startswith(want), "%s: status %d, stderr %r" % (where, status, err)
                    assert got in (data, whole), "%s: the file is %r" % (where, got)
                    failures += 1
        assert failures > 0, "no fstat on in.txt failed the run"

    checks = []
    if STRACE:
        checks.append(("faults injected under Wine", faults))
        checks.append(("each failed call on a descriptor names its file", every_descriptor_call))
        checks.append(("--in-place: a failed fstat is the system's reason", in_place_identity))
    else:
        print("SKIPPED CHECK: eolmend: faults injected under Wine (strace is not installed)")
    with Scratch() as d:
        mountable = mount_tmpfs(d)
        if mountable:
            subprocess.call(["umount", "-l", d])
    if mountable:
        checks.append(("a full 64 KiB tmpfs", full_tmpfs))
    else:
        print("SKIPPED CHECK: eolmend: a full 64 KiB tmpfs under Wine (mounting one needs root)")
    return checks


def help_checks(tools):
    def reader_left():
        # tool --version | head -c 0, and the help too: the reader has gone
        # before the first write.
        for tool in tools.values():
            name = os.path.basename(tool.path)[:-len(".exe")]
            for option in ("--version", "--help"):
                with Scratch() as d:
                    r, w = os.pipe()
                    os.close(r)
                    try:
                        got = run(tool, [option], d, stdout=w)
                    finally:
                        os.close(w)
                    want = (1, ("%s: standard output: " % name).encode() + reason(errno.EPIPE) + b"\r\n")
                    assert got == want, "%s %s: %r" % (name, option, got)

    def full_device():
        for tool in tools.values():
            name = os.path.basename(tool.path)[:-len(".exe")]
            with Scratch() as d, open("/dev/full", "wb") as full:
                got = run(tool, ["--help"], d, stdout=full.fileno())
            want = (1, ("%s: standard output: " % name).encode() + reason(errno.ENOSPC) + b"\r\n")
            assert got == want, "%s: %r" % (name, got)

    return [("a reader that has left", reader_left), ("/dev/full as standard output", full_device)]


def main():
    tools, only = parse_tools()
    if tools["eolmend"].platform != "windows" or not tools["eolmend"].emulator:
        # Linux says these reasons itself: test_seams.py checks them there.
        print("nothing to check: the Windows reasons are checked under Wine")
        return
    checks = [("eolmend: " + name, check) for name, check in eolmend_checks(tools["eolmend"])]
    checks += [("help and version: " + name, check) for name, check in help_checks(tools)]
    run_checks(checks, only)


if __name__ == "__main__":
    main()
