"""Checks of the second run for a program that Wine failed to start, by the
harness (harness.wine_once_more) and by tests/wine/once_more.py, ctest's
emulator for the Windows test programs: a stand-in for Wine, a shell script
that counts its runs, fails to start as Wine does, or fails as a tool
would. A start-up failure is run once more, and only once; a failure of the
program itself stands as it is."""

import os
import subprocess
import sys

from harness import Scratch, Tool, parse_tools, read_file, run_checks, write_file

ONCE_MORE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "wine", "once_more.py")

# As Wine 8 writes it, before the program's first thread has a number.
START_FAILURE = "err:virtual:virtual_alloc_first_teb wine: failed to map the shared user data: c0000018"


def checks():
    # (name, what each run does in turn, the result, the runs made). A run
    # is a shell command; the last one stands for all later runs.
    fail_start = "echo '%s' >&2; exit 1" % START_FAILURE
    rows = [
        ("a start-up failure is run once more", [fail_start, "printf ok; exit 0"], (0, b"ok", b""), 2),
        ("a second start-up failure stands", [fail_start], (1, b"", b""), 2),
        ("a message of the program's own is no start-up failure",
         ["echo '%s' >&2; echo 'tool: in.txt: No such file' >&2; exit 1" % START_FAILURE],
         (1, b"", b"tool: in.txt: No such file\n"), 1),
        ("output of the program's own is no start-up failure", ["echo '%s' >&2; printf x; exit 1" % START_FAILURE],
         (1, b"x", b""), 1),
        ("another status is no start-up failure", ["echo '%s' >&2; exit 2" % START_FAILURE], (2, b"", b""), 1),
        ("a start-up failure with a thread number is run once more",
         ["echo '0024:%s' >&2; exit 1" % START_FAILURE, "printf ok; exit 0"], (0, b"ok", b""), 2),
        ("another virtual memory error is no start-up failure",
         ["echo '0024:err:virtual:map_view out of memory' >&2; exit 1"], (1, b"", b""), 1),
        ("a run that went well is left alone, Wine's line taken out",
         ["echo '%s' >&2; printf ok; exit 0" % START_FAILURE], (0, b"ok", b""), 1),
        ("the program's lines around Wine's are kept",
         ["printf 'one\\n' >&2; echo '%s' >&2; printf 'two' >&2; exit 1" % START_FAILURE],
         (1, b"", b"one\ntwo"), 1),
        ("a signal that ends the program stands", ["kill -TERM $$"], (-15, b"", b""), 1),
        ("Wine's virtual memory errors are turned on",
         ['case "$WINEDEBUG" in *,err+virtual) printf on;; esac; exit 0'], (0, b"on", b""), 1),
    ]

    def through_once_more(stand_in, cwd):
        # As ctest runs it: the stand-in as Wine, its note on standard error.
        p = subprocess.run([sys.executable, ONCE_MORE, "sh", stand_in], cwd=cwd, stdin=subprocess.DEVNULL,
                           capture_output=True, timeout=60)
        lines = p.stderr.splitlines(keepends=True)
        notes = [line for line in lines if line.startswith(b"RETRIED: Wine did not start the program (")]
        return (p.returncode, p.stdout, b"".join(line for line in lines if line not in notes)), len(notes)

    def check(runs, want, count, wrapper):
        def run():
            with Scratch() as d:
                script = "n=$(cat runs 2>/dev/null || echo 0); n=$((n + 1)); echo $n > runs\n"
                for i, command in enumerate(runs[:-1]):
                    script += "if [ $n -eq %d ]; then %s; fi\n" % (i + 1, command)
                script += runs[-1] + "\n"
                stand_in = write_file(d, "wine-stand-in.sh", script.encode())
                if wrapper:
                    got, notes = through_once_more(stand_in, d)
                else:
                    got, notes = Tool(stand_in, ["sh"], "windows").run([], d), None
                made = int(read_file(d, "runs"))
                assert (got, made) == (want, count), "got %r in %d runs, want %r in %d" % (got, made, want, count)
                assert notes in (None, count - 1), "%d notes of a second run in %d runs" % (notes, made)
        return run

    return [(by + name, check(runs, want, count, wrapper))
            for by, wrapper in (("harness: ", False), ("once_more.py: ", True))
            for name, runs, want, count in rows]


def main():
    _, only = parse_tools()
    run_checks(checks(), only)


if __name__ == "__main__":
    main()
