"""once_more.py WINE PROGRAM [ARG...]: runs PROGRAM under WINE, and runs it
once more where Wine failed to start it, saying so on standard error. It is
ctest's emulator for the Windows test programs that ctest runs itself, and
the Wine of the check.cmd example.

Wine fails to start a program now and then, before any of its code runs;
tests/blackbox/harness.py holds the sign and makes the same second run for
the black-box checks. The program's standard output and error reach this
script through pipes and are passed on as they come, the error line by
line, but for Wine's virtual memory errors: they are turned on here to tell
the start-up failure, and were off before. The exit status, or the signal
that ended the program, is the program's own."""

import ctypes
import os
import select
import signal
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "blackbox"))
from harness import WINE_ERROR_LINE, WINE_START_FAILURES  # noqa: E402

PR_SET_PDEATHSIG = 1


def end_with_this_script():
    # A ctest time-out kills this script: the program goes with it.
    ctypes.CDLL(None, use_errno=True).prctl(PR_SET_PDEATHSIG, signal.SIGKILL)


def write_all(fd, data):
    while data:
        data = data[os.write(fd, data):]


def run(command, env):
    """Runs command once, passing its output on; returns (status, whether
    it wrote to standard output, whether it wrote anything to standard
    error but Wine's lines, Wine's lines)."""
    proc = subprocess.Popen(command, env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                            preexec_fn=end_with_this_script)
    out, err = proc.stdout.fileno(), proc.stderr.fileno()
    wrote_out = wrote_err = False
    wine_lines = b""
    line = b""  # the start of a line of standard error, not yet passed on
    open_fds = [out, err]
    while open_fds:
        for fd in select.select(open_fds, [], [])[0]:
            chunk = os.read(fd, 65536)
            if not chunk:
                open_fds.remove(fd)
            if fd == out:
                write_all(1, chunk)
                wrote_out = wrote_out or bool(chunk)
                continue
            if chunk:
                *complete, line = (line + chunk).split(b"\n")
                texts = [text + b"\n" for text in complete]
            else:
                texts, line = [line] if line else [], b""
            for text in texts:
                if WINE_ERROR_LINE.match(text):
                    wine_lines += text
                else:
                    write_all(2, text)
                    wrote_err = True
    proc.stdout.close()
    proc.stderr.close()
    return proc.wait(), wrote_out, wrote_err, wine_lines


def main():
    command = sys.argv[1:]
    env = dict(os.environ)
    env["WINEDEBUG"] = env.get("WINEDEBUG", "-all") + ",err+virtual"
    status, wrote_out, wrote_err, wine_lines = run(command, env)
    if status == 1 and not wrote_out and not wrote_err and any(s in wine_lines for s in WINE_START_FAILURES):
        write_all(2, b"RETRIED: Wine did not start the program (%s); running it once more\n"
                  % wine_lines.strip().replace(b"\n", b" | "))
        status = run(command, env)[0]
    if status < 0:
        # Ended by a signal: this script ends by the same one.
        try:
            signal.signal(-status, signal.SIG_DFL)
        except (OSError, ValueError):
            pass
        os.kill(os.getpid(), -status)
        status = 128 - status
    sys.exit(status)


if __name__ == "__main__":
    main()
