"""Black-box tests of eolmend --in-place FILE...: every case of test_eolmend's
table mended in place comes out as `eolmend FILE OUT` writes it; a file
that needs nothing keeps its inode and times; permissions, owner and group
stay; links, folders, devices, FIFOs, read-only files, an unwritable folder
and a file whose owner cannot be kept are refused with their message and
left as they were; many files are each handled on their own. Then, on
Linux, a fault injected at every system call of the replacement (strace)
and, on both, signals at random moments: the file holds its old bytes or its
whole mended ones, and no replacement is left but after a SIGKILL on Linux."""

import errno
import hashlib
import os
import random
import shutil
import signal
import stat
import subprocess
import time

from harness import Scratch, parse_tools, read_file, run_checks, show, skip_check, write_file
from test_eolmend import BLOCK, CASES

STRACE = shutil.which("strace")
DIRTY = b"one\r\r\ntwo\r\n"  # needs mending on both platforms
NOBODY = 65534


def temporaries(d):
    """The replacements left in folder d."""
    return sorted(n for n in os.listdir(d) if n.startswith(".eolmend-") and n.endswith(".tmp"))


def copy_output(tool, d, name):
    """What `eolmend NAME OUT` writes, run in folder d."""
    got = tool.run([name, ".copy"], d)
    assert got[0] == 0, "eolmend %s .copy: %r" % (name, got)
    data = read_file(d, ".copy")
    os.remove(os.path.join(d, ".copy"))
    return data


def message(tool, text):
    end = b"\r\n" if tool.platform == "windows" else b"\n"
    return b"eolmend: " + text.encode() + end


def table_check(tool):
    """Every case at once, each file as `eolmend FILE OUT` writes it and as
    the table's column for the platform has it."""
    def check():
        column = 3 if tool.platform == "windows" else 2
        with Scratch() as d:
            names = []
            expected = {}
            for i, case in enumerate(CASES):
                name = "case%03d.txt" % i
                write_file(d, name, case[1])
                expected[name] = copy_output(tool, d, name)
                assert expected[name] == case[column], "%s: the copy gives %s" % (case[0], show(expected[name]))
                names.append(name)
            got = tool.run(["--in-place"] + names, d)
            assert got == (0, b"", b""), "status %d, stdout %r, stderr %r" % got
            for i, name in enumerate(names):
                data = read_file(d, name)
                assert data == expected[name], "%s: %s, want %s" % (CASES[i][0], show(data), show(expected[name]))
            assert temporaries(d) == [], "left: %r" % temporaries(d)
    return check


def untouched_check(tool):
    """A file that mending leaves as it is keeps its inode and times, and
    its folder gets no replacement; one beside it that needs mending gets a
    new inode."""
    def check():
        clean = b"a\r\nb\r\n" if tool.platform == "windows" else b"a\nb\rc\n"
        with Scratch() as d:
            write_file(d, "clean.txt", clean)
            write_file(d, "dirty.txt", DIRTY)
            old = 1_000_000_000
            for name in ("clean.txt", "dirty.txt"):
                os.utime(os.path.join(d, name), ns=(old, old))
            before = {n: os.stat(os.path.join(d, n)) for n in ("clean.txt", "dirty.txt")}
            got = tool.run(["--in-place", "clean.txt", "dirty.txt"], d)
            assert got == (0, b"", b""), "status %d, stdout %r, stderr %r" % got
            after = os.stat(os.path.join(d, "clean.txt"))
            assert read_file(d, "clean.txt") == clean
            assert (after.st_ino, after.st_mtime_ns, after.st_ctime_ns) == (
                before["clean.txt"].st_ino, old, before["clean.txt"].st_ctime_ns), "clean.txt was rewritten"
            dirty = os.stat(os.path.join(d, "dirty.txt"))
            assert dirty.st_ino != before["dirty.txt"].st_ino and dirty.st_mtime_ns != old, "dirty.txt not replaced"
            assert temporaries(d) == []
    return check


def permission_check(tool):
    """The mode stays, the private ones included, whatever the umask, and a
    file that its group alone may write is no read-only one; the owner and
    group stay (as root, a file of another user's, and one of root's in
    another group)."""
    def check():
        with Scratch() as d:
            modes = (0o600, 0o640, 0o755, 0o604, 0o2755, 0o460)
            names = []
            for mode in modes:
                name = "mode%o.txt" % mode
                path = write_file(d, name, DIRTY)
                os.chmod(path, mode)
                names.append(name)
            if os.geteuid() == 0:
                os.chown(os.path.join(d, names[0]), 1, 1)
                os.chown(os.path.join(d, names[1]), 0, 1)
            got = tool.run(["--in-place"] + names, d)
            assert got == (0, b"", b""), "status %d, stdout %r, stderr %r" % got
            for mode, name in zip(modes, names):
                st = os.stat(os.path.join(d, name))
                assert stat.S_IMODE(st.st_mode) == mode, "%s: mode %o" % (name, stat.S_IMODE(st.st_mode))
                assert read_file(d, name) == b"one\r\ntwo\n", name
            if os.geteuid() == 0:
                for name, owner in ((names[0], (1, 1)), (names[1], (0, 1))):
                    st = os.stat(os.path.join(d, name))
                    assert (st.st_uid, st.st_gid) == owner, "%s: owner %d:%d" % (name, st.st_uid, st.st_gid)
    return check


def as_nobody():
    os.setgid(NOBODY)
    os.setuid(NOBODY)


def refusal_rows(tool):
    """(what, setup in folder d, FILE, message less "eolmend: FILE: ",
    platforms). Each setup makes FILE, which must come out as it went in."""
    def dirty(d, name="in.txt"):
        write_file(d, name, DIRTY)

    def symlink(d):
        dirty(d)
        os.symlink("in.txt", os.path.join(d, "link.txt"))

    def hard_link(d):
        dirty(d)
        os.link(os.path.join(d, "in.txt"), os.path.join(d, "other.txt"))

    def read_only(d):
        dirty(d)
        os.chmod(os.path.join(d, "in.txt"), 0o444)

    def fifo(d):
        os.mkfifo(os.path.join(d, "fifo"))

    def folder(d):
        os.mkdir(os.path.join(d, "sub"))

    def utf16(d):
        write_file(d, "in.txt", b"\xff\xfea\x00\r\x00\r\x00\n\x00")

    return [
        ("a symbolic link", "linux", symlink, "link.txt",
         "is a symbolic link: replacing it would break the link (name its target)"),
        ("a file with two hard links", None, hard_link, "in.txt", "has 2 hard links: replacing it would part them"),
        ("a read-only file", None, read_only, "in.txt", "is read-only: it is not replaced"),
        ("a folder", None, folder, "sub", "is a folder, not a regular file"),
        ("a folder named with a slash", "linux", folder, "sub/", "is a folder, not a regular file"),
        ("a FIFO", "linux", fifo, "fifo", "is a FIFO, not a regular file: replacing it would put a file in its place"),
        ("a device", "linux", None, "/dev/null",
         "is a device, not a regular file: replacing it would put a file in its place"),
        ("a device", "windows", None, "NUL",
         "is a device, not a regular file: replacing it would put a file in its place"),
        ("UTF-16 text", None, utf16, "in.txt", "UTF-16 text is not supported"),
        ("a missing file", None, None, "missing.txt", os.strerror(errno.ENOENT)),
    ]


def snapshot(d):
    """Each entry of folder d: its kind, inode, bytes for a file, and times."""
    seen = {}
    for name in sorted(os.listdir(d)):
        path = os.path.join(d, name)
        st = os.lstat(path)
        data = read_file(d, name) if stat.S_ISREG(st.st_mode) else None
        seen[name] = (stat.S_IFMT(st.st_mode), st.st_ino, st.st_nlink, stat.S_IMODE(st.st_mode), data,
                      st.st_mtime_ns)
    return seen


def refusal_checks(tool):
    def check():
        for what, platform, setup, name, text in refusal_rows(tool):
            if platform not in (None, tool.platform):
                continue
            with Scratch() as d:
                if setup:
                    setup(d)
                before = snapshot(d)
                got = tool.run(["--in-place", name], d)
                want = (1, b"", message(tool, name + ": " + text))
                assert got == want, "%s: status %d, stdout %r, stderr %r" % ((what,) + got)
                assert snapshot(d) == before, "%s: the folder changed" % what
    return check


def unwritable_folder_check(tool):
    """A folder where no replacement can be made, and a file whose owner and
    group the replacement could not keep (as nobody, a file of root's in a
    folder open to all): refused, the file as it was, nothing left."""
    def check():
        eacces = os.strerror(errno.EACCES)
        eperm = os.strerror(errno.EPERM)
        with Scratch() as d:
            os.chmod(d, 0o755)
            locked = os.path.join(d, "locked")
            os.mkdir(locked)
            write_file(locked, "in.txt", DIRTY)
            os.chmod(os.path.join(locked, "in.txt"), 0o666)
            open_folder = os.path.join(d, "open")
            os.mkdir(open_folder)
            os.chmod(open_folder, 0o777)
            write_file(open_folder, "root.txt", DIRTY)
            os.chmod(os.path.join(open_folder, "root.txt"), 0o666)
            before = snapshot(locked), snapshot(open_folder)
            got = tool.run(["--in-place", "locked/in.txt", "open/root.txt"], d, preexec_fn=as_nobody)
            want = (1, b"", message(tool, "locked/in.txt: %s (making its replacement in its folder)" % eacces) +
                    message(tool, "open/root.txt: %s (keeping its owner and group)" % eperm))
            assert got == want, "status %d, stdout %r, stderr %r" % got
            assert (snapshot(locked), snapshot(open_folder)) == before, "a folder changed"
    return check


def many_files_check(tool):
    """A failure on one file is its one message; the files before and after
    it are still mended, and the status is 1."""
    def check():
        with Scratch() as d:
            write_file(d, "a.txt", DIRTY)
            write_file(d, "c.txt", DIRTY)
            os.mkdir(os.path.join(d, "b"))
            want = copy_output(tool, d, "a.txt")
            got = tool.run(["--in-place", "a.txt", "b", "missing.txt", "c.txt"], d)
            assert got == (1, b"", message(tool, "b: is a folder, not a regular file") +
                           message(tool, "missing.txt: " + os.strerror(errno.ENOENT))), got
            assert read_file(d, "a.txt") == want and read_file(d, "c.txt") == want
            # A file named twice is mended twice, as two runs would mend it.
            twice = copy_output(tool, d, "a.txt")
            write_file(d, "a.txt", DIRTY)
            got = tool.run(["--in-place", "a.txt", "./a.txt"], d)
            assert got == (0, b"", b"") and read_file(d, "a.txt") == twice, got
    return check


def usage_check(tool):
    """--in-place with --check or --explain, or without a FILE: status 2,
    nothing touched."""
    def check():
        line = "usage: eolmend --in-place FILE... (see eolmend --help)"
        rows = [
            (["--in-place", "--check", "a.txt"], "--in-place and --check do not go together\n" + line),
            (["--check", "--in-place", "a.txt"], "--in-place and --check do not go together\n" + line),
            (["--in-place", "--explain", "a.txt"], "--explain goes with --check\n" + line),
            (["--in-place"], line),
        ]
        with Scratch() as d:
            write_file(d, "a.txt", DIRTY)
            for args, text in rows:
                got = tool.run(args, d)
                want = b"".join(message(tool, t) for t in text.split("\n"))
                assert got == (2, b"", want), "%r: status %d, stdout %r, stderr %r" % ((args,) + got)
                assert read_file(d, "a.txt") == DIRTY, "%r mended a.txt" % args
    return check


def names_check(tool):
    """Names as for INPUT and OUTPUT: folders as typed (backslashes on
    Windows), a name outside ASCII, a name that begins with a dash, a path
    over 260 characters."""
    def check():
        sep = "\\" if tool.platform == "windows" else "/"
        with Scratch() as d:
            os.mkdir(os.path.join(d, "sub"))
            names = ["sub" + sep + "in.txt", "\u00e9t\u00e9 \u6587.txt", "-x.txt", ("." + sep) * 150 + "long.txt"]
            paths = [write_file(d, n.replace(sep, "/"), DIRTY) for n in names]
            want = copy_output(tool, d, names[1])
            got = tool.run(["--in-place", "--"] + names, d)
            assert got == (0, b"", b""), "status %d, stdout %r, stderr %r" % got
            for n, p in zip(names, paths):
                with open(p, "rb") as f:
                    assert f.read() == want, n
            assert temporaries(d) == [] and temporaries(os.path.join(d, "sub")) == []
    return check


def write_through_check(tool):
    """Under Wine, from a relay trace of the calls: the replacement is
    flushed before it is moved over the file, and the move writes through."""
    def check():
        with Scratch() as d:
            write_file(d, "in.txt", DIRTY)
            want = copy_output(tool, d, "in.txt")
            saved = os.environ.get("WINEDEBUG")
            os.environ["WINEDEBUG"] = "+relay"
            try:
                status, _, err = tool.run(["--in-place", "in.txt"], d)
            finally:
                os.environ.pop("WINEDEBUG")
                if saved is not None:
                    os.environ["WINEDEBUG"] = saved
            calls = [l.split("Call KERNEL32.", 1)[1] for l in err.decode("latin-1").splitlines()
                     if "Call KERNEL32.FlushFileBuffers(" in l or "Call KERNEL32.MoveFileExW(" in l]
            names = [c.split("(")[0] for c in calls]
            assert status == 0 and names.count("MoveFileExW") == 1, (status, names)
            move = names.index("MoveFileExW")
            assert "FlushFileBuffers" in names[:move], names
            # MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH
            assert calls[move].split(")")[0].endswith(",00000009"), calls[move]
            assert read_file(d, "in.txt") == want
    return check


def attributes_check(tool):
    """Under Wine: a hidden system file's replacement is hidden and a system
    file too (cmd's attrib sets and shows the attributes)."""
    def check():
        with Scratch() as d:
            write_file(d, "in.txt", DIRTY)
            want = copy_output(tool, d, "in.txt")
            env = dict(os.environ, LANG="C.UTF-8", LC_ALL="C.UTF-8")
            env.setdefault("WINEDEBUG", "-all")

            def attrib(*args):
                return subprocess.run(tool.emulator + ["cmd", "/c", "attrib"] + list(args) + ["in.txt"], cwd=d,
                                      env=env, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                      stderr=subprocess.DEVNULL, timeout=120).stdout
            attrib("+s")  # one at a time: Wine's attrib takes only the last of two
            attrib("+h")
            got = tool.run(["--in-place", "in.txt"], d)
            assert got == (0, b"", b""), got
            flags = attrib().split(b":", 1)[0][:-1]
            assert b"H" in flags and b"S" in flags, flags
            assert read_file(d, "in.txt") == want
    return check


def opened_by_any(path):
    """True when some process holds path open (Wine's server, for one)."""
    for pid in os.listdir("/proc"):
        folder = "/proc/%s/fd" % pid
        try:
            if any(os.readlink(os.path.join(folder, fd)) == path for fd in os.listdir(folder)):
                return True
        except OSError:
            continue
    return False


def open_elsewhere_check(tool):
    """Windows: a file another program holds open for writing is refused with
    the system's reason (a sharing violation), the file as it was. cmd's
    `more >> FILE` holds it, waiting on a pipe that brings nothing."""
    def check():
        with Scratch() as d:
            path = write_file(d, "busy.txt", DIRTY)
            env = dict(os.environ, LANG="C.UTF-8", LC_ALL="C.UTF-8")
            env.setdefault("WINEDEBUG", "-all")
            holder = subprocess.Popen(tool.emulator + ["cmd", "/c", "more >> busy.txt"], cwd=d, env=env,
                                      stdin=subprocess.PIPE, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            try:
                deadline = time.monotonic() + 60
                while not opened_by_any(os.path.realpath(path)):
                    assert time.monotonic() < deadline, "cmd never opened busy.txt"
                    time.sleep(0.2)
                before = snapshot(d)
                got = tool.run(["--in-place", "busy.txt"], d)
                assert got == (1, b"", message(tool, "busy.txt: " + os.strerror(errno.EACCES))), got
                assert snapshot(d) == before, "the folder changed"
            finally:
                holder.stdin.close()
                holder.wait(timeout=60)
    return check


# The fault sweep, on Linux.

def run_traced(tool, args, cwd, extra):
    """Runs the tool under strace with the options extra; returns (status,
    stderr, trace lines)."""
    trace = os.path.join(cwd, "..", os.path.basename(cwd) + ".trace")
    env = dict(os.environ, ASAN_OPTIONS=os.environ.get("ASAN_OPTIONS", "") + ":detect_leaks=0")
    with open(trace + ".err", "w+b") as err:
        status = subprocess.call([STRACE, "-o", trace] + extra + [tool.path] + args, cwd=cwd, env=env,
                                 stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=err, timeout=60)
        err.seek(0)
        message_text = err.read()
    with open(trace) as f:
        lines = f.read().splitlines()
    os.remove(trace)
    os.remove(trace + ".err")
    return status, message_text, lines


def nth_call(lines, name, match):
    """Which call of name, counted from 1, is the first whose line holds
    match (a string, or a function of the line)."""
    k = 0
    for line in lines:
        if line.startswith(name + "("):
            k += 1
            if (match(line) if callable(match) else match in line):
                return k
    raise AssertionError("no %s call with %r in the trace" % (name, match))


def temp_fd(lines):
    for line in lines:
        if line.startswith("openat(") and ".eolmend-" in line:
            return line.rsplit("= ", 1)[1]
    raise AssertionError("no replacement was made")


def fault_rows():
    """(what, call, which call, fault, status, outcome "old" or "new",
    message after "eolmend: in.txt: " or None). "which call" is matched against the clean run's trace."""
    eio, enospc = os.strerror(errno.EIO), os.strerror(errno.ENOSPC)
    return [
        ("the folder's open", "openat", "O_DIRECTORY", "error=EIO", 1, "old", eio),
        ("the file's open", "openat", '"in.txt"', "error=EIO", 1, "old", eio),
        ("the file's fstat", "newfstatat", lambda l: l.startswith("newfstatat(4,"), "error=EIO", 1, "old", eio),
        ("the check's first read", "read", "read(4,", "error=EIO", 1, "old", eio),
        ("the rewind", "lseek", "lseek(4,", "error=EIO", 1, "old", eio),
        ("the replacement's open", "openat", ".eolmend-", "error=EIO", 1, "old",
         eio + " (making its replacement in its folder)"),
        ("the replacement's open, the disk full", "openat", ".eolmend-", "error=ENOSPC", 1, "old",
         enospc + " (making its replacement in its folder)"),
        ("a read while mending", "read", "MENDING-READ", "error=EIO", 1, "old", eio),
        ("a read interrupted while mending", "read", "MENDING-READ", "error=EINTR", 0, "new", None),
        ("the first write", "write", "TEMP-WRITE", "error=EIO", 1, "old", eio + " (writing its replacement)"),
        ("the second write, the disk full", "write", "TEMP-WRITE2", "error=ENOSPC", 1, "old",
         enospc + " (writing its replacement)"),
        ("a write interrupted", "write", "TEMP-WRITE2", "error=EINTR", 0, "new", None),
        ("the replacement's fstat", "newfstatat", "TEMP-FSTAT", "error=EIO", 1, "old",
         eio + " (keeping its owner and group)"),
        ("the fchown", "fchown", "fchown(", "error=EIO", 1, "old", eio + " (keeping its owner and group)"),
        ("the fchown refused", "fchown", "fchown(", "error=EPERM", 1, "old",
         os.strerror(errno.EPERM) + " (keeping its owner and group)"),
        ("the fchmod", "fchmod", "fchmod(", "error=EIO", 1, "old", eio + " (keeping its permissions)"),
        ("the replacement's fsync", "fsync", "TEMP-FSYNC", "error=EIO", 1, "old",
         eio + " (flushing its replacement to the disk)"),
        ("the replacement's close", "close", "TEMP-CLOSE", "error=EIO", 1, "old", eio + " (writing its replacement)"),
        ("the replacement's close interrupted", "close", "TEMP-CLOSE", "error=EINTR", 0, "new", None),
        ("the rename", "renameat", "renameat(", "error=EIO", 1, "old", eio + " (renaming its replacement over it)"),
        ("the rename, the disk full", "renameat", "renameat(", "error=ENOSPC", 1, "old",
         enospc + " (renaming its replacement over it)"),
        ("the folder's fsync", "fsync", "fsync(3)", "error=EIO", 1, "new",
         eio + " (flushing its folder after it was replaced)"),
        ("a folder that has no such flush", "fsync", "fsync(3)", "error=EINVAL", 0, "new", None),
    ]


def resolve(match, lines):
    """The trace pattern for the markers of fault_rows, found in the clean
    run's trace (descriptors 3 the folder, 4 the file, then the replacement's)."""
    fd = temp_fd(lines)
    if match == "MENDING-READ":
        # The second read after the rewind: the check reads, then the
        # mending's first read, then more.
        rewind = next(i for i, l in enumerate(lines) if l.startswith("lseek(4,"))
        reads = [i for i, l in enumerate(lines) if l.startswith("read(4,") and i > rewind]
        target = lines[reads[1]]
        return lambda l, t=target: l == t
    table = {"TEMP-WRITE": "write(%s," % fd, "TEMP-FSTAT": "newfstatat(%s," % fd, "TEMP-FSYNC": "fsync(%s)" % fd,
             "TEMP-CLOSE": "close(%s)" % fd}
    if match == "TEMP-WRITE2":
        writes = [l for l in lines if l.startswith("write(%s," % fd)]
        return lambda l, t=writes[1]: l == t
    return table.get(match, match)


def fault_checks(tool):
    data = b"".join(b"line %d\r\r\n" % i for i in range(3 * BLOCK // 9))  # 3 blocks and more

    def setup(d):
        path = write_file(d, "in.txt", data)
        os.chmod(path, 0o640)
        # Another owner, so that the replacement's fchown is made.
        os.chown(path, 1, 1)
        os.utime(path, ns=(10**9, 10**9))

    def check():
        with Scratch() as d:
            setup(d)
            calls = "openat,newfstatat,read,lseek,write,fchown,fchmod,fsync,close,renameat,renameat2,unlinkat"
            status, err, lines = run_traced(tool, ["--in-place", "in.txt"], d, ["-e", "trace=" + calls])
            assert (status, err) == (0, b""), (status, err)
            new = read_file(d, "in.txt")
            assert len(new) < len(data)
        # The file is opened without following a link; the replacement is
        # made exclusively, private, and flushed before the rename, which the
        # folder's flush follows.
        opens = [l for l in lines if l.startswith("openat(3,")]
        assert "O_NOFOLLOW" in opens[0] and '"in.txt"' in opens[0], opens
        assert all(w in opens[1] for w in ("O_CREAT", "O_EXCL", "O_NOFOLLOW", "0600")), opens
        fd = temp_fd(lines)
        order = [l.split("(")[0] + ("-folder" if l.startswith("fsync(3)") else "") for l in lines
                 if l.startswith(("fsync(", "renameat", "close(%s)" % fd))]
        assert order == ["fsync", "close", "renameat", "fsync-folder"], order
        failures = []
        for what, name, match, fault, status, outcome, text in fault_rows():
            k = nth_call(lines, name, resolve(match, lines))
            with Scratch() as d:
                setup(d)
                inject = ["-e", "trace=" + name, "-e", "inject=%s:%s:when=%d" % (name, fault, k)]
                got_status, got_err, trace = run_traced(tool, ["--in-place", "in.txt"], d, inject)
                if not any("(INJECTED)" in l for l in trace):
                    failures.append("%s: no fault made at %s call %d" % (what, name, k))
                    continue
                want_err = b"" if text is None else b"eolmend: in.txt: " + text.encode() + b"\n"
                body = read_file(d, "in.txt")
                st = os.stat(os.path.join(d, "in.txt"))
                kept = (stat.S_IMODE(st.st_mode), st.st_uid, st.st_gid) == (0o640, 1, 1)
                if (got_status, got_err) != (status, want_err):
                    failures.append("%s: status %d, stderr %r" % (what, got_status, got_err))
                elif body != (data if outcome == "old" else new) or not kept:
                    failures.append("%s: the file is %s, mode %o" % (what, show(body), st.st_mode))
                elif outcome == "old" and st.st_mtime_ns != 10**9:
                    failures.append("%s: the old file was rewritten" % what)
                elif temporaries(d):
                    failures.append("%s: left %r" % (what, temporaries(d)))
        assert not failures, "\n  ".join(failures)

    def unlink_fails():
        # The rename fails and so does the removal: the message names what
        # was left, for the user to remove, in the folder as typed.
        for folder in ("", "./"):
            with Scratch() as d:
                setup(d)
                inject = ["-e", "trace=renameat,unlinkat", "-e", "inject=renameat:error=EIO",
                          "-e", "inject=unlinkat:error=EIO"]
                status, err, _ = run_traced(tool, ["--in-place", folder + "in.txt"], d, inject)
                left = temporaries(d)
                assert len(left) == 1, "left: %r" % left
                want = ("eolmend: %sin.txt: %s (renaming its replacement over it); its unfinished replacement "
                        "%s%s is left: %s\n" % (folder, os.strerror(errno.EIO), folder, left[0],
                                                 os.strerror(errno.EIO))).encode()
                assert (status, err) == (1, want), (status, err)
                assert read_file(d, "in.txt") == data

    return [("the fault sweep", check), ("a replacement that cannot be removed", unlink_fails)]


def kill_check(tool):
    """A dozen signals at random moments over a 64 MiB file's mending: the
    file is its old bytes or its whole mended ones. SIGTERM and SIGINT leave
    no replacement. SIGKILL may leave one, and then the file is still old: on
    Linux at any moment, under Wine only between the replacement's flush and
    its move (before that it is deleted when its handle closes)."""
    def check():
        rng = random.Random(35)
        line = b"a line of the file, long enough\r\r\n"
        data = line * (64 * 1024 * 1024 // len(line))
        windows = tool.platform == "windows"
        kinds = [signal.SIGKILL] if windows else [signal.SIGKILL, signal.SIGTERM, signal.SIGINT]
        env = dict(os.environ, LANG="C.UTF-8", LC_ALL="C.UTF-8") if tool.emulator else None
        with Scratch() as d:
            write_file(d, "big.txt", data)
            run = tool.emulator + [tool.path, "--in-place", "big.txt"]
            start = time.monotonic()
            assert subprocess.call(run, cwd=d, env=env, stdin=subprocess.DEVNULL) == 0
            took = time.monotonic() - start
            new_hash = hashlib.sha256(read_file(d, "big.txt")).digest()
            old_hash = hashlib.sha256(data).digest()
            seen = {"old": 0, "new": 0, "left": 0}
            for i in range(12):
                sig = kinds[i % len(kinds)]
                write_file(d, "big.txt", data)
                for name in temporaries(d):
                    os.remove(os.path.join(d, name))
                proc = subprocess.Popen(run, cwd=d, env=env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                        stderr=subprocess.DEVNULL)
                time.sleep(rng.uniform(0, took))
                proc.send_signal(sig)
                status = proc.wait()
                assert status in (0, -sig), "status %d after signal %d" % (status, sig)
                got = hashlib.sha256(read_file(d, "big.txt")).digest()
                assert got in (old_hash, new_hash), "big.txt is neither old nor new after signal %d" % sig
                seen["old" if got == old_hash else "new"] += 1
                left = temporaries(d)
                if left and (sig != signal.SIGKILL or windows):
                    time.sleep(1)  # under Wine the server closes the killed program's handles
                    left = temporaries(d)
                assert not left or sig == signal.SIGKILL, "signal %d left %r" % (sig, left)
                assert not left or got == old_hash, "signal %d left %r beside the mended file" % (sig, left)
                seen["left"] += len(left)
            print("12 signals: the file %(old)d times old, %(new)d times new; %(left)d replacements left" % seen)
    return check


def ignored_signal_check(tool):
    """A hang-up ignored from the start (nohup) stays ignored: SIGHUPs sent
    all through the mending leave it to finish."""
    def check():
        with Scratch() as d:
            data = b"a line\r\r\n" * (2 * 1024 * 1024)
            write_file(d, "big.txt", data)
            want = copy_output(tool, d, "big.txt")
            ignore = lambda: signal.signal(signal.SIGHUP, signal.SIG_IGN)
            proc = subprocess.Popen(tool.emulator + [tool.path, "--in-place", "big.txt"], cwd=d,
                                    preexec_fn=ignore, stdin=subprocess.DEVNULL)
            while proc.poll() is None:
                proc.send_signal(signal.SIGHUP)
                time.sleep(0.001)
            assert proc.returncode == 0, "status %d" % proc.returncode
            assert read_file(d, "big.txt") == want and temporaries(d) == []
    return check


def main():
    tools, only = parse_tools()
    tool = tools["eolmend"]
    checks = [
        ("the case table mended in place, as the copy", table_check(tool)),
        ("a file that needs nothing is not rewritten", untouched_check(tool)),
        ("the refusals", refusal_checks(tool)),
        ("many files, each on its own", many_files_check(tool)),
        ("usage errors", usage_check(tool)),
        ("names as for INPUT and OUTPUT", names_check(tool)),
        ("signals at random moments", kill_check(tool)),
    ]
    if tool.platform == "linux":
        checks.append(("permissions, owner and group kept", permission_check(tool)))
        checks.append(("a signal ignored from the start", ignored_signal_check(tool)))
        if os.geteuid() == 0:
            checks.append(("an unwritable folder, an owner that cannot be kept", unwritable_folder_check(tool)))
        else:
            skip_check("root", "the unwritable folder and the owner that cannot be kept (run as root)")
        if tool.emulator:
            # As in test_seams: the native legs inject the faults.
            print("skipped: the injected faults: strace would trace the emulator, not the tool")
        elif not STRACE:
            skip_check("strace", "the injected faults (Debian package strace)")
        elif os.geteuid() != 0:
            skip_check("root", "the injected faults, which give the file another owner (run as root)")
        else:
            checks += fault_checks(tool)
    else:
        checks.append(("a file open elsewhere", open_elsewhere_check(tool)))
        if any("wine" in part for part in tool.emulator):
            checks.append(("the flush before the move, written through", write_through_check(tool)))
            checks.append(("the hidden and system attributes kept", attributes_check(tool)))
        # Under Wine the Linux mode bits do not survive a Windows DACL, and a
        # Linux symbolic link is no reparse point (see the manual's NOTES).
        print("skipped under Wine: permissions, owner and the fault sweep")
    run_checks(checks, only)


if __name__ == "__main__":
    main()
