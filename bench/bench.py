#!/usr/bin/env python3
"""Times eolmend and zeroscan against the tools users would otherwise reach
for, and measures their peak memory.

  bash bench/run [--build DIR] [--rounds N]

Builds the tools with the release preset in DIR (default build/release),
writes the corpora into bench/corpus/ (the same bytes
on every machine; about 1 GiB, written once), and the outputs into bench/out/.

Each round runs every command of a comparison once, one after the other,
through hyperfine; a ratio is taken within each round, and the table shows
the median over the rounds with their range. Before each big run its input
is read, so that it is in the page cache, and the outputs are removed and
synced, so that no run pays for another's writeback. Peak resident size
comes from /usr/bin/time. Needs hyperfine, dos2unix and time (Debian packages of those
names).
"""
import argparse
import json
import os
import shlex
import shutil
import statistics
import subprocess
import sys
import tempfile

BENCH = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(BENCH)
CORPUS = os.path.join(BENCH, "corpus")
OUT = os.path.join(BENCH, "out")


def q(path):
    return shlex.quote(os.path.relpath(path))


def corpus(name):
    return os.path.join(CORPUS, name)


def out(name):
    return os.path.join(OUT, name)


def need(programs):
    missing = [p for p in programs if shutil.which(p) is None]
    if missing:
        sys.exit("bench: missing %s; install the Debian packages hyperfine, dos2unix and "
                 "time" % ", ".join(missing))


def build_tools(build):
    eolmend = os.path.join(build, "parsers/windows/code/eolmend/eolmend")
    zeroscan = os.path.join(build, "parsers/windows/code/zeroscan/zeroscan")
    if not os.path.exists(os.path.join(build, "CMakeCache.txt")):
        subprocess.run(["cmake", "--preset", "release", "-B", build], cwd=ROOT, check=True,
                       stdout=subprocess.DEVNULL)
    subprocess.run(["cmake", "--build", build, "-j2", "--target", "eolmend", "zeroscan"],
                   cwd=ROOT, check=True, stdout=subprocess.DEVNULL)
    return eolmend, zeroscan


def hyperfine(commands, runs, prepare=None, shell=True):
    """Runs each command runs times, one command after the other; returns the
    median time of each, in milliseconds."""
    with tempfile.NamedTemporaryFile(suffix=".json") as f:
        args = ["hyperfine", "--style", "none", "--runs", str(runs), "--export-json", f.name]
        if prepare:
            args += ["--prepare", prepare]
        if not shell:
            args += ["-N", "--warmup", "5"]
        run = subprocess.run(args + commands, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                             text=True)
        if run.returncode != 0:
            sys.exit("bench: hyperfine failed:\n" + run.stderr)
        results = json.load(f)["results"]
    return [statistics.median(r["times"]) * 1000 for r in results]


def first_line(command):
    try:
        run = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                             text=True)
        return run.stdout.splitlines()[0].strip() if run.stdout else "?"
    except OSError:
        return "?"


def describe_machine():
    model = "?"
    with open("/proc/cpuinfo") as f:
        for line in f:
            if line.startswith("model name"):
                model = line.split(":", 1)[1].strip()
                break
    fs = " ".join(first_line(["findmnt", "-n", "-o", "FSTYPE,OPTIONS", "-T", OUT]).split())
    print("machine: %s, %d cores, %s" % (model, os.cpu_count(), " ".join(os.uname()[2:3])))
    print("outputs: %s (%s)" % (os.path.relpath(OUT, ROOT), fs))
    print("tools: %s; %s; %s; %s; %s" % (
        first_line(["ldd", "--version"]), first_line(["cat", "--version"]),
        first_line(["grep", "--version"]), first_line(["hyperfine", "--version"]),
        first_line(["dos2unix", "--version"])))
    print("load average at start: %s" % " ".join(open("/proc/loadavg").read().split()[:3]))


def compare(title, commands, rounds, runs=1, prepare=None, shell=True):
    """commands: (label, command, target ratio or None); the first is the
    yardstick. Prints a table; returns the rows."""
    times = [[] for _ in commands]
    for _ in range(rounds):
        for i, t in enumerate(hyperfine([c for _, c, _ in commands], runs, prepare, shell)):
            times[i].append(t)
    print("\n%s (%d rounds)" % (title, rounds))
    print("  %-44s %9s %7s %15s %8s" % ("command", "median", "ratio", "ratio range", "target"))
    rows = []
    for (label, _, target), ts in zip(commands, times):
        ratios = [t / base for t, base in zip(ts, times[0])]
        ratio = statistics.median(ratios)
        verdict = ""
        if target is not None:
            verdict = "<= %.2f %s" % (target, "met" if ratio <= target else "MISSED")
        print("  %-44s %6.1f ms %7.3f %7.3f-%-7.3f %s" % (label, statistics.median(ts), ratio,
                                                         min(ratios), max(ratios), verdict))
        rows.append((title + ": " + label, ratio, target))
    return rows


def peak_kib(command):
    """Peak resident size of one run, in KiB."""
    with tempfile.NamedTemporaryFile(mode="r", suffix=".txt") as f:
        subprocess.run(["/usr/bin/time", "-o", f.name, "-f", "%M"] + command,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        return int(f.read().split()[-1])


def memory(eolmend, zeroscan):
    limit = 4096
    print("\nPeak resident size, KiB (target <= %d)" % limit)
    print("  %-18s %10s %10s %10s" % ("input", "eolmend", "zeroscan", "cat"))
    worst = 0
    for name in ("mixed.txt", "lf.txt", "oneline.txt", "report.txt", "small.txt"):
        e = peak_kib([eolmend, corpus(name), out("eolmend.txt")])
        z = peak_kib([zeroscan, corpus(name), "3"])
        c = peak_kib(["cat", corpus(name)])
        worst = max(worst, e, z)
        print("  %-18s %10d %10d %10d" % (name, e, z, c))
    print("  largest: %d KiB, %s" % (worst, "met" if worst <= limit else "MISSED"))
    return worst <= limit


def main():
    parser = argparse.ArgumentParser(prog="bench/run",
                                     description=" ".join(__doc__.split("\n")[:2]))
    parser.add_argument("--build", default=os.path.join(ROOT, "build/release"),
                        help="build directory of the tools (built if missing)")
    parser.add_argument("--rounds", type=int, default=9, help="pairs per ratio, at least 5")
    args = parser.parse_args()
    if args.rounds < 5:
        sys.exit("bench: --rounds must be at least 5")
    need(["hyperfine", "dos2unix", "/usr/bin/time", "cmake", "dd", "sed", "grep"])
    eolmend, zeroscan = build_tools(os.path.abspath(args.build))
    subprocess.run([sys.executable, os.path.join(BENCH, "make_corpus.py"), CORPUS], check=True)
    os.makedirs(OUT, exist_ok=True)
    os.chdir(ROOT)
    describe_machine()

    rows = []
    for name, title, target in (("mixed.txt", "eolmend, 256 MiB of short lines, mixed line ends",
                                 1.25),
                                ("lf.txt", "eolmend, 256 MiB of short lines, LF only", 1.10)):
        src = q(corpus(name))
        # Read the input back into the page cache (this machine may page out
        # what has not been touched for a while) and start with no output.
        prepare = "cat %s > /dev/null; rm -f %s/*; sync" % (src, q(OUT))
        rows += compare(title, [
            ("cat IN > OUT", "cat %s > %s" % (src, q(out("cat.txt"))), None),
            ("eolmend IN OUT", "%s %s %s" % (q(eolmend), src, q(out("eolmend.txt"))), target),
            ("dd bs=128K (copy through user memory)",
             "dd if=%s of=%s bs=128K status=none" % (src, q(out("dd.txt"))), None),
            ("dos2unix -n IN OUT", "dos2unix -q -n %s %s" % (src, q(out("dos2unix.txt"))), None),
            ("sed 's/\\r$//' IN > OUT", "sed 's/\\r$//' %s > %s" % (src, q(out("sed.txt"))), None),
        ], args.rounds, prepare=prepare)

    report = q(corpus("report.txt"))
    rows += compare("zeroscan, 256 MiB report, count lines at its end", [
        ("grep -q -m1 '^0 parser errors' REPORT", "grep -q -m1 '^0 parser errors' " + report, None),
        ("zeroscan REPORT 3", "%s %s 3" % (q(zeroscan), report), 0.5),
        ("cat REPORT > /dev/null (reading it)", "cat %s > /dev/null" % report, None),
    ], args.rounds, prepare="cat %s > /dev/null" % report)

    small = q(corpus("small.txt"))
    rows += compare("1 KiB files, whole runs, median of 50 runs a round", [
        ("cp IN OUT", "cp %s %s" % (small, q(out("cp-small.txt"))), None),
        ("eolmend IN OUT", "%s %s %s" % (q(eolmend), small, q(out("eolmend-small.txt"))), 1.0),
        ("zeroscan REPORT 3", "%s %s 3" % (q(zeroscan), q(corpus("small-report.txt"))), 1.0),
    ], args.rounds, runs=50, shell=False)

    met = memory(eolmend, zeroscan)
    missed = [label for label, ratio, target in rows if target is not None and ratio > target]
    print("\ntargets missed: %s" % (", ".join(missed) if missed else "none"))
    if not met:
        print("memory target missed")


if __name__ == "__main__":
    main()
