"""Black-box checks of standard descriptors closed when a tool starts: no
spelling of such a descriptor's name reaches anything, the files a tool opens
stay off 0, 1 and 2, and nothing of this needs /dev (an empty /dev, a limit
on open files, a failing fcntl)."""

import errno
import itertools
import os
import resource
import shutil
import subprocess

from harness import Scratch, parse_tools, read_file, run_checks, skip_check, write_file

STRACE = shutil.which("strace")
UNSHARE = shutil.which("unshare")
GOOD = b"0 parser errors\n0 parser warnings\nsummary\n0 conformance checker errors\n"
STD_NAMES = {0: "stdin", 1: "stdout", 2: "stderr"}
# Every set of closed standard descriptors.
CLOSED_SETS = [list(s) for n in (1, 2, 3) for s in itertools.combinations((0, 1, 2), n)]


def spellings(fd):
    """Names that reach descriptor fd: the exact names the tools take as
    descriptor names, then other paths the system resolves to it."""
    exact = ["/dev/%s" % STD_NAMES[fd], "/dev/fd/%d" % fd, "/proc/self/fd/%d" % fd]
    other = [p % {"n": fd, "name": STD_NAMES[fd]} for p in (
        "//dev/%(name)s", "/dev/./%(name)s", "/dev/../dev/%(name)s", "/dev/fd/./%(n)d", "/dev/fd//%(n)d",
        "/proc/self/fd//%(n)d", "/proc/thread-self/fd/%(n)d", "/proc/self/../self/fd/%(n)d",
        "link%(n)d")]
    return exact, other


def env_without_leak_check():
    # LeakSanitizer cannot run under strace or with few descriptors; a
    # sanitizer build says so on standard error.
    return dict(os.environ, ASAN_OPTIONS=os.environ.get("ASAN_OPTIONS", "") + ":detect_leaks=0")


def run_closed(tool, args, cwd, closed, stdin=None, stdout=None, limit=None, wrapper=()):
    """Runs the tool in cwd with the descriptors in closed closed and
    standard input and output from the given files (/dev/null if None);
    returns (status, stderr), stderr empty when 2 is closed. limit caps the
    open files."""
    cmd = list(wrapper) + tool.emulator + [tool.path] + args
    err_path = os.path.join(cwd, ".stderr")
    with open(os.devnull, "r+b") as null, open(err_path, "w+b") as err:
        std = [stdin or null, stdout or null, err]
        if limit is None:
            # posix_spawn: a fork of this script for each of hundreds of
            # runs would take most of the time.
            actions = [(os.POSIX_SPAWN_DUP2, f.fileno(), fd) for fd, f in enumerate(std)]
            actions += [(os.POSIX_SPAWN_CLOSE, fd) for fd in closed]
            here = os.getcwd()
            os.chdir(cwd)
            try:
                pid = os.posix_spawnp(cmd[0], cmd, env_without_leak_check(), file_actions=actions)
            finally:
                os.chdir(here)
            status = os.waitstatus_to_exitcode(os.waitpid(pid, 0)[1])
        else:
            def prepare():
                resource.setrlimit(resource.RLIMIT_NOFILE, (limit, limit))
                for fd in closed:
                    os.close(fd)

            status = subprocess.call(cmd, cwd=cwd, stdin=std[0], stdout=std[1], stderr=err, preexec_fn=prepare,
                                     env=env_without_leak_check(), timeout=60)
        err.seek(0)
        text = err.read()
    os.remove(err_path)
    return status, text


def unreachable_checks(tool):
    ebadf = os.strerror(errno.EBADF)
    # Another spelling fails as the open of a path fails: nothing is there,
    # or it is nothing that opens.
    refused = {ebadf, os.strerror(errno.ENOENT), os.strerror(errno.ENXIO)}

    def unreachable_under_every_name():
        # Each name of each closed descriptor, as INPUT and as OUTPUT: exit
        # 1 with the reason, and an existing out.txt keeps its bytes. A name
        # that reaches the descriptor anyway reads nothing or writes into
        # nothing, and exits 0.
        failures = []
        with Scratch() as d:
            write_file(d, "in.txt", b"a\r\r\n")
            for fd in STD_NAMES:
                os.symlink("/proc/self/fd/%d" % fd, os.path.join(d, "link%d" % fd))
            for closed in CLOSED_SETS:
                for fd in closed:
                    exact, other = spellings(fd)
                    for name in exact + other:
                        for args in ([name, "out.txt"], ["in.txt", name]):
                            write_file(d, "out.txt", b"precious\n")
                            status, err = run_closed(tool, args, d, closed)
                            line = err.decode(errors="replace")
                            head = "eolmend: %s: " % name
                            reason = line[len(head):-1] if line.startswith(head) and line.endswith("\n") else None
                            reasons = {ebadf} if name in exact else refused
                            if (status != 1 or read_file(d, "out.txt") != b"precious\n" or
                                    read_file(d, "in.txt") != b"a\r\r\n" or
                                    (2 not in closed and reason not in reasons)):
                                failures.append("%r with %r closed: status %d, stderr %r, out.txt %r" % (
                                    args, closed, status, err, read_file(d, "out.txt")))
        assert not failures, "%d runs wrong, first: %s" % (len(failures), "; ".join(failures[:3]))

    def open_descriptors_and_dev_null_still_work():
        # Only the closed descriptor is unreachable: the other ones under
        # the same spellings, and /dev/null itself, work as before.
        with Scratch() as d:
            write_file(d, "in.txt", b"a\r\r\n")
            for closed, args, source, want in (
                    ([0], ["in.txt", "/dev/./stdout"], None, b"a\r\n"),
                    ([0, 2], ["in.txt", "/proc/self/fd//1"], None, b"a\r\n"),
                    ([1], ["//dev/stdin", "out.txt"], "in.txt", b"a\r\n"),
                    ([1, 2], ["/proc/thread-self/fd/0", "out.txt"], "in.txt", b"a\r\n"),
                    ([0, 1, 2], ["/dev/null", "out.txt"], None, b""),
                    ([0, 1, 2], ["in.txt", "/dev/null"], None, None),
                    ([0], ["/dev/null", "out.txt"], None, b""),
                    ([1], ["in.txt", "/dev/null"], None, None)):
                write_file(d, "out.txt", b"precious\n")
                with open(os.path.join(d, source or "in.txt"), "rb") as src, \
                        open(os.path.join(d, "out.txt"), "r+b") as out:
                    status, err = run_closed(tool, args, d, closed, stdin=src if source else None,
                                             stdout=out)
                got = read_file(d, "out.txt")
                assert (status, err) == (0, b""), "%r with %r closed: status %d, stderr %r" % (
                    args, closed, status, err)
                assert got == (want if want is not None else b"precious\n"), "%r with %r closed: out.txt %r" % (
                    args, closed, got)

    def own_files_stay_off_0_1_2():
        # Whichever are closed, every read of in.txt and write of out.txt
        # goes through a descriptor above 2.
        with Scratch() as d:
            write_file(d, "in.txt", b"a\r\r\n" * 1000)
            trace = os.path.join(d, ".trace")
            strace = [STRACE, "-o", trace, "-e", "quiet=path-resolution", "-e", "trace=read,write",
                      "-P", os.path.join(d, "in.txt"), "-P", os.path.join(d, "out.txt")]
            for closed in CLOSED_SETS:
                status, err = run_closed(tool, ["in.txt", "out.txt"], d, closed, wrapper=strace)
                assert status == 0 and read_file(d, "out.txt") == b"a\r\n" * 1000, "%r: status %d" % (closed, status)
                with open(trace) as f:
                    calls = [l for l in f if l.startswith(("read(", "write("))]
                low = [l for l in calls if l.split("(", 1)[1].split(",", 1)[0] in ("0", "1", "2")]
                assert calls and not low, "%r closed: calls on 0, 1 or 2: %r" % (closed, low[:3])

    checks = [
        ("eolmend: a closed descriptor is unreachable under every name", unreachable_under_every_name),
        ("eolmend: open descriptors and /dev/null still work", open_descriptors_and_dev_null_still_work),
    ]
    if STRACE:
        checks.append(("eolmend: its own files stay off 0, 1 and 2", own_files_stay_off_0_1_2))
    else:
        skip_check("strace", "eolmend: its own files stay off 0, 1 and 2 (Debian package strace)")
    return checks


def empty_dev_works():
    """True when unshare can put an empty tmpfs over /dev here."""
    if not UNSHARE:
        return False
    probe = subprocess.run([UNSHARE, "-rm", "sh", "-c", "mount -t tmpfs tmpfs /dev && test ! -e /dev/null"],
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return probe.returncode == 0


def start_up_checks(tools):
    eolmend, zeroscan = tools["eolmend"], tools["zeroscan"]

    def without_dev():
        # An empty /dev (a mount namespace, a chroot): closed descriptors
        # change nothing, and the descriptor names need no /dev either.
        empty_dev = [UNSHARE, "-rm", "sh", "-c", 'mount -t tmpfs tmpfs /dev && exec "$@"', "sh"]
        with Scratch() as d:
            write_file(d, "in.txt", b"a\r\r\n")
            write_file(d, "good.txt", GOOD)
            write_file(d, "bad.txt", GOOD[:-2] + b"1\n")
            for closed in [[]] + CLOSED_SETS:
                what = "%r closed" % closed
                status, err = run_closed(eolmend, ["in.txt", "out.txt"], d, closed, wrapper=empty_dev)
                assert (status, err) == (0, b""), "%s: eolmend status %d, stderr %r" % (what, status, err)
                assert read_file(d, "out.txt") == b"a\r\n", what
                os.remove(os.path.join(d, "out.txt"))
                for report, verdict in (("good.txt", 0), ("bad.txt", 1)):
                    status, err = run_closed(zeroscan, [report, "3"], d, closed, wrapper=empty_dev)
                    assert (status, err) == (verdict, b""), "%s: zeroscan %s: status %d, stderr %r" % (
                        what, report, status, err)
            with open(os.path.join(d, "good.txt"), "rb") as src:
                status, err = run_closed(zeroscan, ["/dev/stdin", "3"], d, [2], stdin=src, wrapper=empty_dev)
            assert status == 0, "zeroscan /dev/stdin: status %d" % status

    def too_few_descriptors():
        # ulimit -n 3 with standard input closed: the input can only take
        # descriptor 0, which stays free. eolmend says why, zeroscan fails
        # silently, and with all three open both work.
        emfile = os.strerror(errno.EMFILE).encode()
        with Scratch() as d:
            write_file(d, "in.txt", b"a\r\r\n")
            write_file(d, "good.txt", GOOD)
            status, err = run_closed(eolmend, ["in.txt", "out.txt"], d, [0], limit=3)
            assert (status, err) == (1, b"eolmend: in.txt: " + emfile + b"\n"), (status, err)
            assert not os.path.exists(os.path.join(d, "out.txt")), "out.txt was made"
            assert run_closed(zeroscan, ["good.txt", "1"], d, [0], limit=3) == (1, b"")
            assert run_closed(zeroscan, ["good.txt", "1"], d, [], limit=4) == (0, b"")

    def failing_fcntl():
        # The move of a file off a closed descriptor fails: eolmend says
        # why and leaves the output alone; zeroscan fails silently.
        with Scratch() as d:
            write_file(d, "in.txt", b"a\r\r\n")
            write_file(d, "good.txt", GOOD)
            for closed in ([0], [1], [0, 1]):
                for error in ("EMFILE", "EBADF"):
                    write_file(d, "out.txt", b"precious\n")
                    trace = os.path.join(d, ".trace")
                    strace = [STRACE, "-o", trace, "-P", os.path.join(d, "in.txt"), "-e", "trace=fcntl",
                              "-e", "inject=fcntl:error=%s:when=1" % error]
                    status, err = run_closed(eolmend, ["in.txt", "out.txt"], d, closed, wrapper=strace)
                    with open(trace) as f:
                        assert "(INJECTED)" in f.read(), "%r closed: no fcntl on in.txt" % closed
                    err = b"".join(l for l in err.splitlines(True) if not l.startswith(b"strace: "))
                    want = b"eolmend: in.txt: " + os.strerror(getattr(errno, error)).encode() + b"\n"
                    assert (status, err) == (1, want), "%r closed, %s: %d %r" % (closed, error, status, err)
                    assert read_file(d, "out.txt") == b"precious\n", "%r closed: out.txt changed" % closed

    with open(eolmend.path, "rb") as f:
        sanitized = b"AddressSanitizer" in f.read()
    checks = []
    if sanitized:
        # Its runtime loops for ever at start-up under a limit of 3 files.
        print("skipped: too few descriptors (a sanitizer build)")
    else:
        checks.append(("eolmend and zeroscan: too few descriptors", too_few_descriptors))
    if empty_dev_works():
        checks.append(("eolmend and zeroscan: without /dev", without_dev))
    else:
        skip_check("unshare", "eolmend and zeroscan: without /dev (%s)" % (
            "unshare -rm cannot mount a tmpfs over /dev here" if UNSHARE else "Debian package util-linux"))
    if STRACE:
        checks.append(("eolmend: a failing fcntl", failing_fcntl))
    else:
        skip_check("strace", "eolmend: a failing fcntl (Debian package strace)")
    return checks


def main():
    tools, only = parse_tools()
    # Descriptors 0, 1 and 2 closed, /proc and /dev are POSIX matters.
    if tools["eolmend"].platform != "linux":
        print("nothing to check: closed standard descriptors are a POSIX matter")
        return
    checks = unreachable_checks(tools["eolmend"]) + start_up_checks(tools)
    run_checks(checks, only)


if __name__ == "__main__":
    main()
