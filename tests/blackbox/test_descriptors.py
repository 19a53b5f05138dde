"""Black-box checks of the tools as a shell uses them: the names of inherited
descriptors (/dev/stdout, /dev/fd/N ...) used where they stand, the output
checked on the descriptor that is written, filters that keep pace with a
pipe, signals, and messages that stay one safe line."""

import errno
import os
import resource
import select
import shutil
import signal
import socket
import subprocess
import time

from harness import Scratch, parse_tools, read_file, run_checks, skip_check, write_file

GOOD = b"0 parser errors\n0 parser warnings\n\n0 conformance checker errors\n"


def run_with(tool, args, cwd, stdin=subprocess.DEVNULL, stdout=None, preexec_fn=None):
    """Runs the tool with the given standard input and output; returns
    (status, stderr). Standard error goes through a file."""
    err_path = os.path.join(cwd, ".stderr")
    with open(err_path, "wb") as err:
        status = subprocess.call(tool.emulator + [tool.path] + args, cwd=cwd, stdin=stdin,
                                 stdout=stdout if stdout is not None else subprocess.DEVNULL,
                                 stderr=err, preexec_fn=preexec_fn, timeout=120)
    with open(err_path, "rb") as f:
        text = f.read()
    os.remove(err_path)
    return status, text


def read_until(fd, want, seconds):
    """Reads fd until want has come or seconds have passed; returns what came."""
    got = b""
    deadline = time.monotonic() + seconds
    while not got.endswith(want) and len(got) < len(want) + 100:
        left = deadline - time.monotonic()
        if left <= 0 or not select.select([fd], [], [], left)[0]:
            break
        chunk = os.read(fd, 4096)
        if not chunk:
            break
        got += chunk
    return got


def eolmend_checks(tool):
    def appends_to_log():
        # eolmend in.txt /dev/stdout >> log.txt
        with Scratch() as d:
            write_file(d, "in.txt", b"a\r\r\nb\r\n")
            write_file(d, "log.txt", b"earlier entries\n")
            with open(os.path.join(d, "log.txt"), "ab") as log:
                status, err = run_with(tool, ["in.txt", "/dev/stdout"], d, stdout=log)
            assert (status, err) == (0, b""), "status %d stderr %r" % (status, err)
            assert read_file(d, "log.txt") == b"earlier entries\na\r\nb\n", read_file(d, "log.txt")

    def writes_where_the_shell_stands():
        # { echo header; eolmend in.txt /dev/stdout; echo trailer; } > all.txt,
        # and the same through /dev/fd/1 and /proc/self/fd/1.
        for name in ("/dev/stdout", "/dev/fd/1", "/proc/self/fd/1"):
            with Scratch() as d:
                write_file(d, "in.txt", b"a\r\r\n")
                with open(os.path.join(d, "all.txt"), "wb") as out:
                    os.write(out.fileno(), b"header\n")
                    status, err = run_with(tool, ["in.txt", name], d, stdout=out)
                    os.write(out.fileno(), b"trailer\n")
                assert (status, err) == (0, b""), "%s: status %d stderr %r" % (name, status, err)
                got = read_file(d, "all.txt")
                assert got == b"header\na\r\ntrailer\n", "%s: %r" % (name, got)

    def reads_where_the_shell_stands():
        # { read -r first; eolmend /dev/stdin out.txt; } < two.txt
        with Scratch() as d:
            write_file(d, "two.txt", b"first\nsecond\r\r\n")
            with open(os.path.join(d, "two.txt"), "rb") as two:
                assert os.read(two.fileno(), 6) == b"first\n"
                status, err = run_with(tool, ["/dev/stdin", "out.txt"], d, stdin=two)
            assert (status, err) == (0, b""), "status %d stderr %r" % (status, err)
            assert read_file(d, "out.txt") == b"second\r\n", read_file(d, "out.txt")

    def descriptor_by_number():
        with Scratch() as d:
            write_file(d, "in.txt", b"x\r\r\n")
            fd = os.open(os.path.join(d, "in.txt"), os.O_RDONLY)
            try:
                os.set_inheritable(fd, True)
                args = [tool.path, "/dev/fd/%d" % fd, "out.txt"]
                status = subprocess.call(tool.emulator + args, cwd=d, close_fds=False, timeout=60)
            finally:
                os.close(fd)
            assert status == 0 and read_file(d, "out.txt") == b"x\r\n", status

    def socket_as_input_and_output():
        with Scratch() as d:
            feed_parent, feed_child = socket.socketpair()
            take_parent, take_child = socket.socketpair()
            proc = subprocess.Popen(tool.emulator + [tool.path, "/dev/stdin", "/dev/stdout"], cwd=d,
                                    stdin=feed_child, stdout=take_child, stderr=subprocess.PIPE)
            feed_child.close()
            take_child.close()
            feed_parent.sendall(b"a\r\r\nb\r\n")
            feed_parent.shutdown(socket.SHUT_WR)
            out = b""
            while True:
                chunk = take_parent.recv(4096)
                if not chunk:
                    break
                out += chunk
            err = proc.stderr.read()
            status = proc.wait(timeout=60)
            feed_parent.close()
            take_parent.close()
            assert (status, err, out) == (0, b"", b"a\r\nb\n"), (status, err, out)

    def first_read_fails():
        # An input that opens but cannot be read leaves the output as it was.
        # (Without root, /proc/self/clear_refs does not even open: the same.)
        with Scratch() as d:
            write_file(d, "keep.txt", b"precious\n")
            status, err = run_with(tool, ["/proc/self/clear_refs", "keep.txt"], d)
            assert status == 1 and err.startswith(b"eolmend: /proc/self/clear_refs: "), (status, err)
            assert read_file(d, "keep.txt") == b"precious\n", "the output was touched"

    def file_size_limit_default_signal():
        # ulimit -f with SIGXFSZ at its default: a message, not a silent death.
        def limit():
            signal.signal(signal.SIGXFSZ, signal.SIG_DFL)
            resource.setrlimit(resource.RLIMIT_FSIZE, (100 * 1024, 100 * 1024))

        with Scratch() as d:
            write_file(d, "big.txt", b"line\r\r\n" * 100000)
            status, err = run_with(tool, ["big.txt", "out.txt"], d, preexec_fn=limit)
            assert (status, err) == (1, b"eolmend: out.txt: File too large\n"), (status, err)

    def broken_pipe_is_sigpipe():
        # As filters do: a reader that goes away ends the tool by SIGPIPE.
        with Scratch() as d:
            write_file(d, "big.txt", b"line\r\r\n" * 100000)
            r, w = os.pipe()
            os.close(r)
            status, err = run_with(tool, ["big.txt", "/dev/stdout"], d, stdout=w)
            os.close(w)
            assert (status, err) == (-signal.SIGPIPE, b""), (status, err)

    def keeps_pace_with_a_pipe():
        # (printf 'one\r\r\n'; sleep; printf 'two\r\r\n') | eolmend /dev/stdin OUT,
        # OUT a pipe or a file: the input, a pipe, is what sets the pace.
        for output in ("/dev/stdout", "out.txt"):
            with Scratch() as d:
                proc = subprocess.Popen(tool.emulator + [tool.path, "/dev/stdin", output], cwd=d,
                                        stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                        stderr=subprocess.DEVNULL)
                try:
                    proc.stdin.write(b"one\r\r\n")
                    proc.stdin.flush()
                    if output == "out.txt":
                        first = b""
                        deadline = time.monotonic() + 20
                        while first != b"one\r\n" and time.monotonic() < deadline:
                            time.sleep(0.05)
                            first = read_file(d, "out.txt") if os.path.exists(os.path.join(d, "out.txt")) else b""
                    else:
                        first = read_until(proc.stdout.fileno(), b"one\r\n", 20)
                    assert first == b"one\r\n", "%s: before the writer went on: %r" % (output, first)
                    proc.stdin.write(b"two\r\r\n")
                    proc.stdin.close()
                    rest = proc.stdout.read()
                    assert proc.wait(timeout=60) == 0, output
                    got = read_file(d, "out.txt") if output == "out.txt" else first + rest
                    assert got == b"one\r\ntwo\r\n", "%s: %r" % (output, got)
                finally:
                    proc.kill()
                    proc.wait()

    def long_message_in_one_write():
        # A message of over 4 KiB leaves standard error in one write.
        name = "d" * 200 + "/" + "\x01" * 3000 + ".txt"
        with Scratch() as d:
            trace = os.path.join(d, "trace")
            # LeakSanitizer cannot run under strace; a sanitizer build says so
            # on standard error.
            env = dict(os.environ, ASAN_OPTIONS=os.environ.get("ASAN_OPTIONS", "") + ":detect_leaks=0")
            subprocess.call(["strace", "-f", "-e", "trace=write", "-o", trace, tool.path, name, "out.txt"],
                            cwd=d, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=60)
            writes = [line for line in open(trace, errors="replace") if "write(2," in line]
            assert len(writes) == 1, "%d writes" % len(writes)
            assert int(writes[0].rsplit("=", 1)[1]) > 12000, writes[0][-40:]

    def closed_standard_descriptors():
        # A descriptor closed at the start is no file the tool opened since.
        def closed(fds):
            return lambda: [os.close(fd) for fd in fds]

        with Scratch() as d:
            write_file(d, "in.txt", b"a\r\r\n")
            for name, fds in (("/dev/stdout", [1]), ("/dev/stdin", [0]), ("/dev/fd/1", [0, 1]),
                              ("/dev/fd/3", [])):
                status, err = run_with(tool, ["in.txt", name], d, preexec_fn=closed(fds))
                assert (status, err) == (1, ("eolmend: %s: Bad file descriptor\n" % name).encode()), \
                    "%s with %r closed: %d %r" % (name, fds, status, err)
                assert read_file(d, "in.txt") == b"a\r\r\n", "%s: the input changed" % name
            # Files the tool opens never sit on 0, 1 or 2: output and messages
            # go where they belong, or nowhere.
            for fds in ([0, 1, 2], [1], [2]):
                status, err = run_with(tool, ["in.txt", "out.txt"], d, preexec_fn=closed(fds))
                assert status == 0 and read_file(d, "out.txt") == b"a\r\n", "%r closed: %d" % (fds, status)
                status, err = run_with(tool, ["in.txt", "/dev/full"], d, preexec_fn=closed(fds))
                assert status == 1 and read_file(d, "in.txt") == b"a\r\r\n", "%r closed: %d" % (fds, status)

    def passes_a_lone_byte_on():
        # A producer that writes one byte and waits for the answer gets it,
        # unless that byte may begin a byte-order mark eolmend refuses.
        for first, answer in ((b"\n", b"\n"), (b"x", b"x"), (b"\xef", b"\xef"), (b"\xff", b"")):
            proc = subprocess.Popen(tool.emulator + [tool.path, "/dev/stdin", "/dev/stdout"],
                                    stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
            try:
                proc.stdin.write(first)
                proc.stdin.flush()
                got = read_until(proc.stdout.fileno(), answer, 20 if answer else 1)
                assert got == answer, "%r: %r came before the writer went on" % (first, got)
            finally:
                proc.kill()
                proc.wait()

    def private_input_stays_private():
        # A new output takes the input's read and write bits under the umask:
        # not its execute or special bits, and under umask 000 every read
        # and write bit (0666, where a mask of 0644 would give 0644).
        for input_mode, umask, existing, want in ((0o600, 0o022, None, 0o600), (0o640, 0o022, None, 0o640),
                                                  (0o666, 0o027, None, 0o640), (0o755, 0o022, None, 0o644),
                                                  (0o666, 0o000, None, 0o666), (0o1777, 0o000, None, 0o666),
                                                  (0o600, 0o022, 0o644, 0o644), (None, 0o022, None, 0o644),
                                                  (None, 0o000, None, 0o666)):
            with Scratch() as d:
                write_file(d, "in.txt", b"a\r\r\n")
                if input_mode is not None:
                    os.chmod(os.path.join(d, "in.txt"), input_mode)
                if existing is not None:
                    write_file(d, "out.txt", b"old\n")
                    os.chmod(os.path.join(d, "out.txt"), existing)
                with open(os.path.join(d, "in.txt"), "rb") as src:
                    # None: the input is a pipe.
                    stdin = subprocess.PIPE if input_mode is None else src
                    name = "/dev/stdin" if input_mode is None else "in.txt"
                    proc = subprocess.Popen(tool.emulator + [tool.path, name, "out.txt"], cwd=d, stdin=stdin,
                                            preexec_fn=lambda: os.umask(umask))
                    if input_mode is None:
                        proc.communicate(b"a\r\r\n", timeout=60)
                    assert proc.wait(timeout=60) == 0
                mode = os.stat(os.path.join(d, "out.txt")).st_mode & 0o7777
                assert mode == want, "input %s, umask %03o, existing %s: %04o, want %04o" % (
                    "pipe" if input_mode is None else "%04o" % input_mode, umask,
                    "none" if existing is None else "%04o" % existing, mode, want)
                assert read_file(d, "out.txt") == b"a\r\n"

    def names_of_read_write_descriptors():
        # A name is used the way its descriptor was opened, at its offset:
        # { head -c N; eolmend in.txt /dev/stdin; } 0<>out.txt writes over
        # out.txt from N on, without emptying it; 1<>f makes /dev/stdout an
        # input. A descriptor open the other way only is Bad file descriptor.
        ebadf = os.strerror(errno.EBADF).encode()
        for args, fd, flags, skip, status, err, out, copy in (
                (["in.txt", "/dev/stdin"], 0, os.O_RDWR, 0, 0, b"", b"a\r\ncious\n", None),
                (["in.txt", "/proc/self/fd/0"], 0, os.O_RDWR, 4, 0, b"", b"preca\r\ns\n", None),
                (["in.txt", "/dev/fd/0"], 0, os.O_RDONLY, 0, 1, b"eolmend: /dev/fd/0: " + ebadf + b"\n",
                 b"precious\n", None),
                (["/dev/stdout", "copy.txt"], 1, os.O_RDWR, 4, 0, b"", b"precious\n", b"ious\n"),
                (["/dev/fd/1", "copy.txt"], 1, os.O_WRONLY, 0, 1, b"eolmend: /dev/fd/1: " + ebadf + b"\n",
                 b"precious\n", None)):
            with Scratch() as d:
                write_file(d, "in.txt", b"a\r\r\n")
                write_file(d, "out.txt", b"precious\n")
                given = os.open(os.path.join(d, "out.txt"), flags)
                try:
                    if skip:
                        os.read(given, skip)
                    got = run_with(tool, args, d, stdin=given if fd == 0 else subprocess.DEVNULL,
                                   stdout=given if fd == 1 else None)
                finally:
                    os.close(given)
                what = "%r on %d opened %o at %d" % (args, fd, flags, skip)
                assert got == (status, err), "%s: %r" % (what, got)
                assert read_file(d, "out.txt") == out, "%s: out.txt %r" % (what, read_file(d, "out.txt"))
                made = os.path.exists(os.path.join(d, "copy.txt"))
                assert (read_file(d, "copy.txt") if made else None) == copy, "%s: copy.txt" % what

    def every_digit_and_several():
        # /dev/fd/N and /proc/self/fd/N name descriptor N where it stands:
        # every digit, and numbers of two, three and four digits, open (an
        # output written behind what it holds, an input read from where it
        # stands) and closed (Bad file descriptor). A number read wrongly
        # names another descriptor or none; as a path, the name opens the
        # file anew, and the output is emptied. A leading zero is no name
        # the kernel has for a descriptor: such a path names nothing.
        ebadf = os.strerror(errno.EBADF).encode()
        enoent = os.strerror(errno.ENOENT).encode()
        hard = resource.getrlimit(resource.RLIMIT_NOFILE)[1]
        soft = 4096 if hard == resource.RLIM_INFINITY else min(hard, 4096)
        numbers = [str(n) for n in range(10)] + ["10", "19", "99", "100", "1000"]
        if soft <= 1000:
            print("SKIPPED CHECK: eolmend: descriptor 1000 (the hard limit on open files is %d)" % hard)
            numbers.remove("1000")

        def run_on(fd, given, args, cwd):
            # The descriptor fd a copy of given (None: closed), and no other
            # above 2, so that a number read wrongly finds nothing of the
            # test's.
            def setup():
                resource.setrlimit(resource.RLIMIT_NOFILE, (soft, hard))
                if given is None:
                    try:
                        os.close(fd)
                    except OSError:
                        pass
                elif given != fd:
                    os.dup2(given, fd)
                else:
                    os.set_inheritable(fd, True)
                os.closerange(3, fd)
                os.closerange(max(3, fd + 1), 1 << 16)
            err_path = os.path.join(cwd, ".stderr")
            with open(err_path, "wb") as err:
                status = subprocess.call(tool.emulator + [tool.path] + args, cwd=cwd, stdin=subprocess.DEVNULL,
                                         stdout=subprocess.DEVNULL, stderr=err, preexec_fn=setup,
                                         close_fds=False, timeout=60)
            return status, read_file(cwd, ".stderr")

        for number in numbers + ["01", "00", "007"]:
            fd = int(number)
            kernel_name = number == str(fd)
            for prefix in ("/dev/fd/", "/proc/self/fd/"):
                name = prefix + number
                for closed in (False, True) if kernel_name else (False,):
                    what = "%s %s" % (name, "closed" if closed else "open")
                    failure = None
                    if not kernel_name or closed:
                        failure = b"eolmend: %s: %s\n" % (name.encode(), ebadf if closed else enoent)
                        # With 2 closed the message has nowhere to go.
                        failure = b"" if closed and fd == 2 else failure
                    # As OUTPUT: written behind what the file holds.
                    with Scratch() as d:
                        write_file(d, "in.txt", b"a\r\r\n")
                        write_file(d, "out.txt", b"precious\n")
                        given = os.open(os.path.join(d, "out.txt"), os.O_WRONLY | os.O_APPEND)
                        try:
                            got = run_on(fd, None if closed else given, ["in.txt", name], d)
                        finally:
                            os.close(given)
                        out = read_file(d, "out.txt")
                        if failure is None:
                            assert (got, out) == ((0, b""), b"precious\na\r\n"), "output %s: %r, out.txt %r" % (
                                what, got, out)
                        else:
                            assert (got, out) == ((1, failure), b"precious\n"), "output %s: %r, out.txt %r" % (
                                what, got, out)
                    # As INPUT: read from where it stands, past "skip\n".
                    with Scratch() as d:
                        write_file(d, "src.txt", b"skip\nb\r\r\n")
                        given = os.open(os.path.join(d, "src.txt"), os.O_RDONLY)
                        try:
                            os.read(given, 5)
                            got = run_on(fd, None if closed else given, [name, "got.txt"], d)
                        finally:
                            os.close(given)
                        made = os.path.exists(os.path.join(d, "got.txt"))
                        copy = read_file(d, "got.txt") if made else None
                        want = ((0, b""), b"b\r\n") if failure is None else ((1, failure), None)
                        assert (got, copy) == want, "input %s: %r, got.txt %r" % (what, got, copy)

    def every_spelling_of_the_standard_descriptors():
        # Each name of descriptors 0, 1 and 2, as INPUT and as OUTPUT, with a
        # regular file behind it that holds text and is open for reading and
        # writing at offset 5: the input is read from there, the output
        # written there, over what it holds and emptying nothing. Opened anew
        # as a path, the input would be read from its start and the output
        # emptied.
        spellings = {0: ["/dev/stdin", "/dev/fd/0", "/proc/self/fd/0"],
                     1: ["/dev/stdout", "/dev/fd/1", "/proc/self/fd/1"],
                     2: ["/dev/stderr", "/dev/fd/2", "/proc/self/fd/2"]}
        text = b"skip\nb\r\r\nc\n"
        # (role, args with NAME for the spelling, the file behind it, want)
        roles = [("INPUT", ["NAME", "got.txt"], "got.txt", b"b\r\nc\n"),
                 ("OUTPUT", ["in.txt", "NAME"], "behind.txt", b"skip\na\r\n\nc\n")]
        wrong = []
        for fd, names in spellings.items():
            for name in names:
                for role, args, result, want in roles:
                    with Scratch() as d:
                        write_file(d, "in.txt", b"a\r\r\n")
                        write_file(d, "behind.txt", text)
                        given = os.open(os.path.join(d, "behind.txt"), os.O_RDWR)
                        try:
                            os.lseek(given, 5, os.SEEK_SET)
                            status = subprocess.call(
                                tool.emulator + [tool.path] + [name if a == "NAME" else a for a in args], cwd=d,
                                stdin=given if fd == 0 else subprocess.DEVNULL,
                                stdout=given if fd == 1 else subprocess.DEVNULL,
                                stderr=given if fd == 2 else subprocess.DEVNULL, timeout=60)
                        finally:
                            os.close(given)
                        got = read_file(d, result) if os.path.exists(os.path.join(d, result)) else None
                        if (status, got) != (0, want):
                            wrong.append("%s as %s: status %d, %s %r" % (name, role, status, result, got))
                        if role == "INPUT" and read_file(d, "behind.txt") != text:
                            wrong.append("%s as INPUT: the file behind it changed" % name)
        assert not wrong, "; ".join(wrong)

    checks = [
        ("every spelling of descriptors 0, 1 and 2 where it stands", every_spelling_of_the_standard_descriptors),
        ("/dev/fd/N and /proc/self/fd/N for every digit and several", every_digit_and_several),
        ("names of read-write descriptors", names_of_read_write_descriptors),
        ("closed standard descriptors", closed_standard_descriptors),
        ("passes a lone byte on", passes_a_lone_byte_on),
        ("a private input stays private", private_input_stays_private),
        ("appends to a log through /dev/stdout", appends_to_log),
        ("writes where the shell stands", writes_where_the_shell_stands),
        ("reads where the shell stands", reads_where_the_shell_stands),
        ("an inherited descriptor by number", descriptor_by_number),
        ("a socket as input and output", socket_as_input_and_output),
        ("a first read that fails keeps the output", first_read_fails),
        ("a file-size limit with SIGXFSZ at its default", file_size_limit_default_signal),
        ("a reader that goes away", broken_pipe_is_sigpipe),
        ("keeps pace with a pipe", keeps_pace_with_a_pipe),
    ]
    if tool.emulator or not shutil.which("strace"):
        if tool.emulator:
            print("skipped: the checks under strace (it would trace the emulator)")
        else:
            skip_check("strace", "the checks under strace (Debian package strace)")
    else:
        checks.append(("a long message in one write", long_message_in_one_write))
    return checks


def zeroscan_checks(tool):
    def verdict_before_the_pipe_ends():
        # The writer keeps the pipe open: the verdict must not wait for it,
        # whether it passes or fails, and in UTF-16 too.
        utf16 = b"\xff\xfe" + GOOD.decode().replace("\n", "\r\n").encode("utf-16-le")
        for level, report, verdict in (
                ("1", b"0 parser errors\n", 0), ("2", GOOD[:34], 0), ("3", GOOD, 0),
                ("3", b"0 parser errors\n0 parser warnings\n\n0 conformance checker errors", 0),
                ("2", b"0 parser errors\nx\n", 1), ("3", b"0 parser errors\n0 parser warnings\n\nx", 1),
                ("3", utf16, 0)):
            r, w = os.pipe()
            proc = subprocess.Popen(tool.emulator + [tool.path, "/dev/stdin", level], stdin=r,
                                    stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            os.close(r)
            try:
                os.write(w, report)
                try:
                    status = proc.wait(timeout=20)
                except subprocess.TimeoutExpired:
                    raise AssertionError("level %s: no verdict while the pipe stays open" % level)
                assert status == verdict, "level %s: status %d for %r" % (level, status, report)
            finally:
                os.close(w)
                proc.kill()
                proc.wait()

    def socket_as_report():
        with Scratch() as d:
            parent, child = socket.socketpair()
            parent.sendall(GOOD)
            parent.shutdown(socket.SHUT_WR)
            status, err = run_with(tool, ["/dev/stdin", "3"], d, stdin=child)
            parent.close()
            child.close()
            assert (status, err) == (0, b""), (status, err)

    return [
        ("verdict before the pipe ends", verdict_before_the_pipe_ends),
        ("a socket as the report", socket_as_report),
    ]


def main():
    tools, only = parse_tools()
    # Descriptor names, pipes and signals are POSIX matters.
    if tools["eolmend"].platform != "linux":
        print("nothing to check: descriptor names and signals are POSIX matters")
        return
    checks = [("eolmend: " + name, check) for name, check in eolmend_checks(tools["eolmend"])]
    checks += [("zeroscan: " + name, check) for name, check in zeroscan_checks(tools["zeroscan"])]
    run_checks(checks, only)


if __name__ == "__main__":
    main()
