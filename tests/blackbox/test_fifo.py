"""Black-box checks of FIFOs named on the command line, natively and under
Wine, where a Linux FIFO opens as a Windows pipe handle: two FIFOs are
copied like any other pipes (one FIFO named twice is in test_same_file).
Every run has a time limit, so that a tool that loops fails its check
instead of hanging the suite."""

import fcntl
import os
import select
import threading

from harness import Scratch, parse_tools, run_checks

LIMIT = 30  # seconds a run may take


def checks_for(tool):
    end = b"\r\n" if tool.platform == "windows" else b"\n"

    def two_fifos_copied():
        # More than a pipe's buffer goes through both, so the copy must run
        # while the writer and the reader do.
        data = b"a\r\r\nb\n" * 20000
        got = []
        # Under Wine a FIFO opened before its other end reads as empty (Wine
        # opens it without waiting): there each FIFO's other end is open
        # before the tool starts. The input's is open for reading and
        # writing, so that the open does not wait; the data is longer than
        # the FIFO holds, so that the writes end only once the tool reads.
        early = bool(tool.emulator)

        def open_early(path):
            if not early:
                return None
            if path.endswith("in"):
                fd = os.open(path, os.O_RDWR)
                assert len(data) > fcntl.fcntl(fd, fcntl.F_GETPIPE_SZ), "the FIFO holds all the data"
                return fd
            return os.open(path, os.O_RDONLY | os.O_NONBLOCK)

        def feed(path, fd):
            fd = os.open(path, os.O_WRONLY) if fd is None else fd
            try:
                os.write(fd, data)
            finally:
                os.close(fd)

        def drain(path, fd):
            fd = os.open(path, os.O_RDONLY) if fd is None else fd
            chunks = []
            while True:
                # A FIFO open without waiting tells no end until a writer
                # has come and gone.
                select.select([fd], [], [], LIMIT)
                try:
                    chunk = os.read(fd, 65536)
                except BlockingIOError:
                    continue
                if not chunk:
                    break
                chunks.append(chunk)
            os.close(fd)
            got.append(b"".join(chunks))

        with Scratch() as d:
            threads = []
            for name, work in (("in", feed), ("out", drain)):
                path = os.path.join(d, name)
                os.mkfifo(path)
                # Daemons: a tool that never opens a FIFO leaves its thread
                # blocked, not the suite.
                threads.append(threading.Thread(target=work, args=(path, open_early(path)), daemon=True))
                threads[-1].start()
            status, out, err = tool.run(["in", "out"], d, limit=LIMIT)
            for t in threads:
                t.join(LIMIT)
            assert (status, err) == (0, b""), "status %d stderr %r" % (status, err)
            want = (b"a\r\nb" + end) * 20000
            assert got == [want], "the copy differs: %d bytes, want %d" % (len(got[0]) if got else -1, len(want))

    return [
        ("eolmend: two FIFOs are copied", two_fifos_copied),
    ]


def main():
    tools, only = parse_tools()
    run_checks(checks_for(tools["eolmend"]), only)


if __name__ == "__main__":
    main()
