"""Runs a built tool black-box, natively or under an emulator such as Wine.

Each run gets a fresh scratch folder as its working directory; files are named
relative to it, so that the same paths work for a native program and for a
Windows program under Wine. Standard output and error are captured through
files, never pipes. Tool.run is the one runner: every run has a time limit,
so that a tool that loops fails its check instead of hanging the suite.

Which file checks which behaviour: tests/README.md.
"""

import argparse
import os
import re
import shutil
import subprocess
import sys
import tempfile
import traceback

LIMIT = 120  # seconds a run may take, unless a check names its own limit


def take_output(out_path, err_path):
    """The bytes a run left in its standard output and error files, which
    are then removed."""
    taken = []
    for path in (out_path, err_path):
        with open(path, "rb") as f:
            taken.append(f.read())
        os.remove(path)
    return tuple(taken)


class Tool:
    def __init__(self, path, emulator, platform):
        self.path = os.path.abspath(path)
        self.emulator = emulator
        self.platform = platform  # "linux" or "windows": which expected column holds
        self.spawner = ""  # set on Windows: see parse_tools

    def run(self, args, cwd, stdin=None, preexec_fn=None, stdout=None, limit=LIMIT, retry=True):
        """Runs the tool with args in cwd; returns (status, stdout, stderr).
        preexec_fn, if given, runs in the child before the tool starts.
        stdout, if given, is the open file the tool writes to; the stdout
        returned is then empty. A run still going after limit seconds is
        killed and fails the check. Under Wine, a run that Wine failed to
        start is made once more."""
        out_path = os.path.join(cwd, ".stdout")
        err_path = os.path.join(cwd, ".stderr")
        to = stdout  # the name holds the output read, below
        env = None
        if self.emulator:
            # Wine passes names outside ASCII on to the program only in a
            # UTF-8 locale; its own notes on standard error would read as
            # the tool's.
            env = wine_env()
        with open(out_path, "wb") as out, open(err_path, "wb") as err:
            try:
                status = subprocess.call(
                    self.emulator + [self.path] + args,
                    cwd=cwd,
                    env=env,
                    stdin=stdin if stdin is not None else subprocess.DEVNULL,
                    stdout=out if to is None else to,
                    stderr=err,
                    preexec_fn=preexec_fn,
                    timeout=limit,
                )
            except subprocess.TimeoutExpired:
                # subprocess.call has killed the tool.
                raise AssertionError("%r still ran after %d s" % (args, limit))
        stdout, stderr = take_output(out_path, err_path)
        if not self.emulator:
            return status, stdout, stderr
        return wine_once_more((status, stdout, stderr),
                              retry and (lambda: self.run(args, cwd, stdin, preexec_fn, to, limit, retry=False)))


# Wine fails to start a program now and then (about once in 3,000 runs),
# before any of its code runs: exit 1, nothing from the program, and, with
# err+virtual kept, a line of Wine's own, "err:virtual:virtual_alloc_first_teb
# wine: failed to map the shared user data: c0000018" (no thread number yet:
# later lines start with one, "0024:err:virtual:").
WINE_ERROR_LINE = re.compile(rb"^(?:[0-9a-f]+:)?err:virtual:[^\n]*(?:\n|$)", re.M)
WINE_START_FAILURES = (b"virtual_alloc_first_teb", b"failed to map the shared user data")


def wine_env():
    """The environment for a Wine process: a UTF-8 locale, and Wine's notes
    off but for its virtual memory errors, which tell a start-up failure."""
    env = dict(os.environ, LANG="C.UTF-8", LC_ALL="C.UTF-8")
    env["WINEDEBUG"] = env.get("WINEDEBUG", "-all") + ",err+virtual"
    return env


def wine_once_more(got, again):
    """Takes (status, stdout, stderr) of a Wine process run with wine_env().
    Where Wine failed to start the program (status 1, no output, nothing on
    standard error but Wine's start-up error), says so and returns again(),
    the same run made once more, if again is given; whatever the program
    itself did stands as it is. Wine's virtual memory error lines are taken
    out of the stderr returned."""
    status, stdout, stderr = got
    rest = WINE_ERROR_LINE.sub(b"", stderr)
    failed_start = any(sign in stderr for sign in WINE_START_FAILURES)
    if again and status == 1 and stdout == b"" and rest == b"" and failed_start:
        print("RETRIED: Wine did not start the program (%s); running it once more"
              % stderr.decode("utf-8", "replace").strip().replace("\n", " | "))
        sys.stdout.flush()
        status, stdout, stderr = again()
        rest = WINE_ERROR_LINE.sub(b"", stderr)
    return status, stdout, rest


def parse_tools():
    """Reads the command line every black-box script takes; returns a dict of
    Tool by name and the filter text given with -k."""
    parser = argparse.ArgumentParser()
    parser.add_argument("--eolmend", required=True, help="path of the built eolmend")
    parser.add_argument("--zeroscan", required=True, help="path of the built zeroscan")
    parser.add_argument("--platform", choices=["linux", "windows"], default="linux")
    parser.add_argument("--emulator", default="", help="command to run the tools under, e.g. wine")
    parser.add_argument("--spawner", default="",
                        help="Windows: a launcher whose \\uXXXX arguments become any UTF-16 unit")
    parser.add_argument("-k", default="", help="run only the checks whose name holds this text")
    args = parser.parse_args()
    emulator = args.emulator.split()
    tools = {
        "eolmend": Tool(args.eolmend, emulator, args.platform),
        "zeroscan": Tool(args.zeroscan, emulator, args.platform),
    }
    for tool in tools.values():
        tool.spawner = os.path.abspath(args.spawner) if args.spawner else ""
    return tools, args.k


class Scratch:
    """A scratch folder, removed afterwards."""

    def __enter__(self):
        self.path = tempfile.mkdtemp(prefix="blackbox-")
        return self.path

    def __exit__(self, *exc):
        shutil.rmtree(self.path, ignore_errors=True)


def write_file(folder, name, data):
    path = os.path.join(folder, name)
    with open(path, "wb") as f:
        f.write(data)
    return path


def read_file(folder, name):
    with open(os.path.join(folder, name), "rb") as f:
        return f.read()


def show(data, limit=80):
    """A short printable form of bytes for failure messages."""
    if len(data) <= limit:
        return repr(data)
    return "%r...%r (%d bytes)" % (data[:limit // 2], data[-limit // 2:], len(data))


def peak_memory(tool, args, cwd):
    """Runs the tool natively or under its emulator with args in cwd; returns
    (status, stdout, stderr, peak resident memory in bytes), the peak as the
    kernel counted it for that process, from its fork: this runner's own size
    (some 16 MiB) is its floor, so it tells a copy of a big input, not a
    small buffer. It serves where an address-space limit cannot: a
    sanitizer's build and qemu-user reserve far more to start than they use."""
    out_path = os.path.join(cwd, ".stdout")
    err_path = os.path.join(cwd, ".stderr")
    with open(out_path, "wb") as out, open(err_path, "wb") as err:
        proc = subprocess.Popen(tool.emulator + [tool.path] + args, cwd=cwd, stdin=subprocess.DEVNULL,
                                stdout=out, stderr=err)
        _, code, usage = os.wait4(proc.pid, 0)
        proc.returncode = os.waitstatus_to_exitcode(code)
    stdout, stderr = take_output(out_path, err_path)
    return proc.returncode, stdout, stderr, usage.ru_maxrss * 1024


def skip_check(tool, what):
    """Says that a check could not be made here because an optional tool is
    missing; tests/run-all counts each such line as a skipped check."""
    print("SKIPPED CHECK: %s: %s" % (tool, what))


def run_checks(checks, only=""):
    """Runs (name, function) pairs, prints one line per failure and a summary."""
    passed = failed = 0
    for name, check in checks:
        if only and only not in name:
            continue
        try:
            check()
            passed += 1
        except AssertionError as e:
            failed += 1
            print("FAIL %s: %s" % (name, e))
        except Exception:
            failed += 1
            print("ERROR %s:\n%s" % (name, traceback.format_exc()))
    print("%d passed, %d failed" % (passed, failed))
    sys.exit(1 if failed or not passed else 0)
