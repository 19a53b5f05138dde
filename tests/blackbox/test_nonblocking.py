"""Black-box checks of descriptors handed over with O_NONBLOCK set, as Node's
child processes and asyncio leave pipes and sockets: a read or write that
would block waits until the descriptor is ready, and goes on. Where strace
runs, the trace shows that the tool waits in poll and does not spin."""

import os
import re
import select
import shutil
import socket
import subprocess
import threading
import time

from harness import Scratch, parse_tools, read_file, run_checks, skip_check, write_file

GOOD = b"0 parser errors\n0 parser warnings\nsummary\n0 conformance checker errors\n"
PAUSE = 0.3  # how long a late writer or a slow reader keeps the tool waiting
STRACE = shutil.which("strace")
CALL = re.compile(r"^(read|write|poll|ppoll)\((?:\[\{fd=)?(\d+)\b.*\) += (-?\d+)( E[A-Z]+)?")


def channel(kind):
    """(read end, write end) of a pipe or a stream socket pair, as file
    descriptors."""
    if kind == "pipe":
        return os.pipe()
    a, b = socket.socketpair()
    # Small buffers, so that a write of 240,000 bytes has to wait.
    for end in (a, b):
        end.setsockopt(socket.SOL_SOCKET, socket.SO_SNDBUF, 4096)
        end.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 4096)
    return a.detach(), b.detach()


class Run:
    """The tool started in cwd with the given standard input and output,
    under strace where it can run; standard error goes to a file."""

    def __init__(self, tool, args, cwd, stdin, stdout):
        self.cwd = cwd
        self.trace = os.path.join(cwd, ".trace") if STRACE and not tool.emulator else None
        strace = [STRACE, "-o", self.trace, "-e", "trace=/^(read|write|poll|ppoll)$"] if self.trace else []
        # LeakSanitizer cannot run under strace.
        env = dict(os.environ, ASAN_OPTIONS=os.environ.get("ASAN_OPTIONS", "") + ":detect_leaks=0")
        with open(os.path.join(cwd, ".stderr"), "wb") as err:
            self.proc = subprocess.Popen(strace + tool.emulator + [tool.path] + args, cwd=cwd, env=env,
                                         stdin=stdin, stdout=stdout, stderr=err)

    def finish(self, seconds=30):
        """Waits for the tool; returns (status, stderr)."""
        try:
            status = self.proc.wait(timeout=seconds)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            self.proc.wait()
            raise AssertionError("no exit after %d s" % seconds)
        err = read_file(self.cwd, ".stderr")
        return status, b"".join(l for l in err.splitlines(True) if not l.startswith(b"strace: "))

    def check_waits(self, fd):
        """With a trace: each call on fd that would have blocked was followed
        by a poll of fd that waited until it was ready."""
        if not self.trace:
            return
        with open(self.trace) as f:
            calls = [m.groups() for m in map(CALL.match, f) if m and int(m.group(2)) == fd]
        blocked = 0
        for i, (name, _, result, error) in enumerate(calls):
            if error != " EAGAIN":
                continue
            blocked += 1
            after = calls[i + 1] if i + 1 < len(calls) else None
            assert after and after[0] in ("poll", "ppoll") and int(after[2]) > 0, \
                "%s on %d would block, then %r: no wait for it to be ready" % (name, fd, after)
        assert blocked, "no call on %d would have blocked: the check waited for nothing" % fd


def write_late(fd, parts, keep_open=False):
    """Writes parts to fd from a thread, PAUSE apart, the first after PAUSE;
    closes fd afterwards unless keep_open."""
    def run():
        try:
            for part in parts:
                time.sleep(PAUSE)
                os.write(fd, part)
        except BrokenPipeError:
            pass  # the tool ended early: its status tells
        finally:
            if not keep_open:
                os.close(fd)
    thread = threading.Thread(target=run)
    thread.start()
    return thread


def read_slowly(fd, seconds=30):
    """Reads fd to its end, starting after PAUSE and taking 16 KiB at a
    time with a pause between; gives up after seconds without data."""
    time.sleep(PAUSE)
    got = b""
    while select.select([fd], [], [], seconds)[0]:
        chunk = os.read(fd, 16384)
        if not chunk:
            return got
        got += chunk
        time.sleep(0.005)
    raise AssertionError("nothing came for %d s after %d bytes" % (seconds, len(got)))


def eolmend_checks(tool):
    def reads_a_late_writer():
        # The writer's pieces come late, one of them cut between the CRs of
        # a CR CR LF.
        for kind in ("pipe", "socket"):
            with Scratch() as d:
                r, w = channel(kind)
                os.set_blocking(r, False)
                run = Run(tool, ["/dev/stdin", "out.txt"], d, r, subprocess.DEVNULL)
                os.close(r)
                writer = write_late(w, [b"one\r", b"\r\ntwo\r\r\n"])
                try:
                    status, err = run.finish()
                finally:
                    writer.join()
                assert (status, err) == (0, b""), "%s: status %d, stderr %r" % (kind, status, err)
                assert read_file(d, "out.txt") == b"one\r\ntwo\r\n", "%s: %r" % (kind, read_file(d, "out.txt"))
                run.check_waits(0)

    def writes_to_a_slow_reader():
        # 240,000 bytes into a pipe or socket whose reader starts late and
        # takes little at a time: all of it arrives, mended.
        data = b"".join(b"line %05d\r\r\n" % i for i in range(20000))
        for kind in ("pipe", "socket"):
            with Scratch() as d:
                write_file(d, "in.txt", data)
                r, w = channel(kind)
                os.set_blocking(w, False)
                run = Run(tool, ["in.txt", "/dev/stdout"], d, subprocess.DEVNULL, w)
                os.close(w)
                try:
                    got = read_slowly(r)
                finally:
                    os.close(r)
                status, err = run.finish()
                assert (status, err) == (0, b""), "%s: status %d, stderr %r" % (kind, status, err)
                want = data.replace(b"\r\r\n", b"\r\n")
                assert got == want, "%s: %d of %d bytes" % (kind, len(got), len(want))
                run.check_waits(1)

    return [
        ("eolmend: reads a non-blocking descriptor whose writer is late", reads_a_late_writer),
        ("eolmend: writes to a non-blocking descriptor whose reader is slow", writes_to_a_slow_reader),
    ]


def zeroscan_checks(tool):
    def late_report():
        # The report comes late, and the writer keeps the pipe open: the
        # verdict is the report's, whether it passes or fails.
        for kind, level, parts, verdict in (
                ("pipe", "3", [GOOD], 0), ("pipe", "1", [b"0 parser", b" errors\n"], 0),
                ("socket", "3", [GOOD[:20], GOOD[20:]], 0), ("pipe", "2", [b"0 parser errors\nx\n"], 1)):
            with Scratch() as d:
                r, w = channel(kind)
                os.set_blocking(r, False)
                run = Run(tool, ["/dev/stdin", level], d, r, subprocess.DEVNULL)
                os.close(r)
                writer = write_late(w, parts, keep_open=True)
                try:
                    status, err = run.finish()
                finally:
                    writer.join()
                    os.close(w)
                what = "%s, level %s, %r" % (kind, level, parts)
                assert (status, err) == (verdict, b""), "%s: status %d, stderr %r" % (what, status, err)
                run.check_waits(0)

    return [("zeroscan: a report that comes late through a non-blocking descriptor", late_report)]


def main():
    tools, only = parse_tools()
    if tools["eolmend"].platform != "linux":
        print("nothing to check: O_NONBLOCK is a POSIX matter")
        return
    if tools["eolmend"].emulator:
        print("skipped: the check that the tools wait in poll (strace would trace the emulator)")
    elif not STRACE:
        skip_check("strace", "the check that the tools wait in poll (Debian package strace)")
    checks = eolmend_checks(tools["eolmend"]) + zeroscan_checks(tools["zeroscan"])
    run_checks(checks, only)


if __name__ == "__main__":
    main()
