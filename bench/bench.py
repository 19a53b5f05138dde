#!/usr/bin/env python3
"""Times eolmend and zeroscan against the tools users would otherwise reach
for, and measures their peak memory.

  bash bench/run [--build DIR] [--rounds N] [--also DIR]... [--quick]

Builds the tools with the release preset in DIR (default build/release) and
the yardstick bench/copy.cpp (a plain copy) with the same compiler, writes
the corpora into bench/corpus/ (the same bytes on every machine; about
1.3 GiB, written once), and the outputs into bench/out/files/ (on the disk
that holds the checkout) and into a folder on tmpfs (/dev/shm), each
eolmend table once for each. --quick leaves out dos2unix, sed and the peak
memory.

Each round runs every command of a comparison (once, or the median of a few
runs), through hyperfine, in an order rotated from round to round; a ratio is
taken within each round, and the table shows the median over the rounds with
their range. Before every timed run that writes a file, every output is
removed and the file systems are synced, so that no run pays for another's
writeback and outputs are always new files, and then the input is read, so
that it is in the page cache. A comparison whose ratios spread more than
15 % around their median is shown as unstable, never as met; each table says
how much CPU others used while it ran. Peak resident size comes from
/usr/bin/time.
Needs hyperfine, dos2unix and time (Debian packages of those names).
"""
import argparse
import json
import os
import resource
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
FILES = os.path.join(OUT, "files")  # what the timed commands write, on the disk
TMPFS = "/dev/shm/eolmend-bench"  # the same, in memory
SPREAD = 0.15  # largest accepted distance of a round's ratio from the median


def q(path):
    return shlex.quote(os.path.relpath(path))


def corpus(name):
    return os.path.join(CORPUS, name)


def out(name, folder=FILES):
    return os.path.join(folder, name)


def need(programs):
    missing = [p for p in programs if shutil.which(p) is None]
    if missing:
        sys.exit("bench: missing %s; install the Debian packages hyperfine, dos2unix and "
                 "time" % ", ".join(missing))


def build_tools(build):
    eolmend = os.path.join(build, "bin/eolmend")
    zeroscan = os.path.join(build, "bin/zeroscan")
    if not os.path.exists(os.path.join(build, "CMakeCache.txt")):
        subprocess.run(["cmake", "--preset", "release", "-B", build], cwd=ROOT, check=True,
                       stdout=subprocess.DEVNULL)
    subprocess.run(["cmake", "--build", build, "-j2", "--target", "eolmend", "zeroscan"],
                   cwd=ROOT, check=True, stdout=subprocess.DEVNULL)
    return eolmend, zeroscan


def build_yardstick(build):
    """bench/copy.cpp with the compiler of the tools' build."""
    exe = os.path.join(ROOT, "build/bench/copy")
    os.makedirs(os.path.dirname(exe), exist_ok=True)
    compiler = cache_value(build, "CMAKE_CXX_COMPILER") or "g++"
    subprocess.run([compiler, "-std=c++20", "-O2", "-Wall", "-Wextra", "-Werror", "-o", exe,
                    os.path.join(BENCH, "copy.cpp")], check=True)
    return exe


def cache_value(build, name):
    try:
        with open(os.path.join(build, "CMakeCache.txt")) as f:
            for line in f:
                if line.startswith(name + ":"):
                    return line.split("=", 1)[1].strip()
    except OSError:
        pass
    return ""


def cpu_flags():
    with open("/proc/cpuinfo") as f:
        for line in f:
            if line.startswith("flags"):
                return set(line.split(":", 1)[1].split())
    return set()


def eolmend_loop(build):
    """The copy loop eolmend chooses on this machine, as the build forces it
    or as it picks at run time."""
    if os.uname().machine != "x86_64":
        return "portable"
    forced = cache_value(build, "VECTOR_LOOPS") or "auto"
    if forced in ("portable", "sse2", "avx2"):
        return forced + " (forced)"
    return "auto (the widest that the build has and the CPU runs)"


def first_line(command):
    try:
        run = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                             text=True)
        return run.stdout.splitlines()[0].strip() if run.stdout else "?"
    except OSError:
        return "?"


def lscpu():
    fields = {}
    run = subprocess.run(["lscpu"], stdout=subprocess.PIPE, text=True)
    for line in run.stdout.splitlines():
        key, _, value = line.partition(":")
        fields[key.strip()] = " ".join(value.split())
    return fields


def describe_machine(build):
    cpu = lscpu()
    flags = cpu_flags()
    vector = [f for f in ("sse2", "avx2", "avx512bw", "avx512_vbmi2") if f in flags]
    fs = " ".join(first_line(["findmnt", "-n", "-o", "FSTYPE,OPTIONS", "-T", OUT]).split())
    print("cpu (lscpu): %s, family %s, model %s, stepping %s; %s CPUs; %s" % (
        cpu.get("Model name", "?"), cpu.get("CPU family", "?"), cpu.get("Model", "?"),
        cpu.get("Stepping", "?"), cpu.get("CPU(s)", "?"), " ".join(vector)))
    print("kernel: %s; outputs: %s (%s)" % (os.uname().release, os.path.relpath(FILES, ROOT), fs))
    print("tools: %s; %s; %s; %s; %s" % (
        first_line(["ldd", "--version"]), first_line(["cat", "--version"]),
        first_line(["grep", "--version"]), first_line(["hyperfine", "--version"]),
        first_line(["dos2unix", "--version"])))
    print("eolmend's copy loop: %s" % eolmend_loop(build))
    with open("/proc/meminfo") as f:
        mem = dict(line.split(":", 1) for line in f)
    print("memory: %s total, %s available" % (" ".join(mem["MemTotal"].split()),
                                              " ".join(mem["MemAvailable"].split())))


class Load:
    """CPU time that others (other processes, kernel threads) spent while a
    table ran, in cores: 0 on a quiet machine, up to the CPU count."""

    def __init__(self):
        self.busy, self.own, self.wall = self.sample()

    @staticmethod
    def sample():
        with open("/proc/stat") as f:
            ticks = [int(x) for x in f.readline().split()[1:9]]
        busy = (sum(ticks) - ticks[3] - ticks[4]) / os.sysconf("SC_CLK_TCK")
        own = 0.0
        for who in (resource.RUSAGE_SELF, resource.RUSAGE_CHILDREN):
            r = resource.getrusage(who)
            own += r.ru_utime + r.ru_stime
        with open("/proc/uptime") as f:
            wall = float(f.read().split()[0])
        return busy, own, wall

    def others(self):
        busy, own, wall = self.sample()
        return max(0.0, (busy - self.busy) - (own - self.own)) / max(wall - self.wall, 1e-9)


def loadavg():
    with open("/proc/loadavg") as f:
        return " ".join(f.read().split()[:3])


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


def verdict(ratios, limit):
    median = statistics.median(ratios)
    spread = max(abs(r / median - 1) for r in ratios)
    if spread > SPREAD:
        return "unstable"
    return "met" if median <= limit else "missed"


def compare(title, commands, rounds, runs=1, prepare=None, shell=True, yardsticks=(0,)):
    """commands: (short name, label, command, {yardstick index: target ratio});
    the commands at the yardstick indexes are what ratios are taken against.
    Prints a table; returns (what, ratio, target, verdict) for each target and
    the raw times."""
    load = Load()
    times = [[] for _ in commands]
    for r in range(rounds):
        order = [(i + r) % len(commands) for i in range(len(commands))]
        if shell:
            # Long runs: the commands take turns, runs times over (A B C A B
            # C ...), so that each is timed next to the others; the median
            # of its runs stands for the round.
            order *= runs
            result = hyperfine([commands[i][2] for i in order], 1, prepare, shell)
        else:
            result = hyperfine([commands[i][2] for i in order], runs, prepare, shell)
        for i in range(len(commands)):
            times[i].append(statistics.median(t for j, t in zip(order, result) if j == i))
    print("\n%s (%d rounds; load average %s; others used %.2f cores)" % (
        title, rounds, loadavg(), load.others()))
    head = "  %-42s %9s" % ("command", "median")
    for y in yardsticks:
        head += " %22s" % ("x %s (range)" % commands[y][0])
    print(head + "  target")
    targets = []
    for (short, label, _, goals), ts in zip(commands, times):
        line = "  %-42s %6.1f ms" % (label, statistics.median(ts))
        notes = []
        for y in yardsticks:
            ratios = [t / base for t, base in zip(ts, times[y])]
            ratio = statistics.median(ratios)
            spread = max(abs(x / ratio - 1) for x in ratios)
            line += " %6.3f (%.2f-%.2f)%s" % (ratio, min(ratios), max(ratios),
                                              "!" if spread > SPREAD else " ")
            if y in goals:
                v = verdict(ratios, goals[y])
                notes.append("<= %.2f x %s %s" % (goals[y], commands[y][0], v))
                targets.append(("%s: %s, x %s" % (title, label, commands[y][0]), ratio, goals[y],
                                v, spread))
        print(line + "  " + "; ".join(notes))
    raw = {"title": title, "commands": [c[1] for c in commands], "times_ms": times}
    return targets, raw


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
    print("  largest: %d KiB, %s" % (worst, "met" if worst <= limit else "missed"))
    return ("peak resident size", worst / 1024, limit / 1024,
            "met" if worst <= limit else "missed", 0.0)


def main():
    parser = argparse.ArgumentParser(prog="bench/run",
                                     description=" ".join(__doc__.split("\n")[:2]))
    parser.add_argument("--build", default=os.path.join(ROOT, "build/release"),
                        help="build directory of the tools (built if missing)")
    parser.add_argument("--rounds", type=int, default=9, help="pairs per ratio, at least 5")
    parser.add_argument("--also", action="append", default=[], metavar="DIR",
                        help="another build of eolmend to time beside it (e.g. one "
                        "configured with -DVECTOR_LOOPS=sse2); may be repeated")
    parser.add_argument("--quick", action="store_true",
                        help="only the eolmend, zeroscan and 1 KiB tables")
    args = parser.parse_args()
    if args.rounds < 5:
        sys.exit("bench: --rounds must be at least 5")
    need(["hyperfine", "dos2unix", "/usr/bin/time", "cmake", "dd", "sed", "grep", "lscpu",
          "sync"])
    build = os.path.abspath(args.build)
    eolmend, zeroscan = build_tools(build)
    others = [(os.path.abspath(d), build_tools(os.path.abspath(d))) for d in args.also]
    copy = build_yardstick(build)
    subprocess.run([sys.executable, os.path.join(BENCH, "make_corpus.py"), CORPUS], check=True)
    os.makedirs(FILES, exist_ok=True)
    os.makedirs(TMPFS, exist_ok=True)
    os.chdir(ROOT)
    describe_machine(build)
    for i, (d, _) in enumerate(others):
        print("build %d: %s, eolmend's copy loop: %s" % (i + 2, d, eolmend_loop(d)))
    print("load average at start: %s" % loadavg())

    targets = []
    raw = []
    # Before each timed run every output goes and sync writes back what is
    # left, so that each run writes a new file and pays for no other's
    # writeback; then the input is read, last, so that it is in the page
    # cache (this machine pages out what has not been touched for a while,
    # and a sync of a few hundred MiB can take seconds).
    clean = "rm -f %s/* %s/*; sync" % (q(FILES), TMPFS)
    places = (("disk", FILES), ("tmpfs", TMPFS))
    # Targets: the plain copy built with the same compiler, on the disk and
    # on tmpfs; LF only has none of its own.
    goals = {("mixed.txt", "disk"): 1.10, ("mixed.txt", "tmpfs"): 1.05,
             ("crcrlf.txt", "disk"): 1.10, ("crcrlf.txt", "tmpfs"): 1.05}
    for name, what in (("mixed.txt", "256 MiB of short lines, mixed line ends"),
                       ("lf.txt", "256 MiB of short lines, LF only"),
                       ("crcrlf.txt", "256 MiB of short lines, CR CR LF only")):
        src = q(corpus(name))
        prepare = "%s; cat %s > /dev/null" % (clean, src)
        for place, folder in places:
            goal = goals.get((name, place))
            # The median of 3 runs stands for a round: one slow run (this
            # machine's CPU speed wanders by tens of per cent for seconds at
            # a time) would otherwise move a ratio by 20 %.
            t, r = compare("eolmend, %s, output on %s (%s), median of 3 runs a round" % (
                what, place, folder), [
                ("copy", "copy IN OUT (plain, same compiler)",
                 "%s %s %s" % (q(copy), src, q(out("copy.txt", folder))), {}),
                ("eolmend", "eolmend IN OUT",
                 "%s %s %s" % (q(eolmend), src, q(out("eolmend.txt", folder))),
                 {0: goal} if goal else {}),
            ] + [
                ("eolmend %d" % (i + 2), "eolmend IN OUT, build %d: %s" % (i + 2, eolmend_loop(d)),
                 "%s %s %s" % (q(e), src, q(out("eolmend-%d.txt" % (i + 2), folder))), {})
                for i, (d, (e, _)) in enumerate(others)
            ] + [
                ("cat", "cat IN > OUT (copy_file_range)",
                 "cat %s > %s" % (src, q(out("cat.txt", folder))), {}),
            ], args.rounds, runs=3, prepare=prepare)
            targets += t
            raw.append(r)
        if args.quick or name == "crcrlf.txt":
            continue
        # What users reach for, one run a round: they take seconds.
        t, r = compare("dos2unix and sed, " + what, [
            ("cat", "cat IN > OUT", "cat %s > %s" % (src, q(out("cat.txt"))), {}),
            ("dos2unix", "dos2unix -n IN OUT",
             "dos2unix -q -n %s %s" % (src, q(out("dos2unix.txt"))), {}),
            ("sed", "sed 's/\\r$//' IN > OUT", "sed 's/\\r$//' %s > %s" % (src, q(out("sed.txt"))),
             {}),
        ], args.rounds, prepare=prepare)
        raw.append(r)

    report = q(corpus("report.txt"))
    t, r = compare("zeroscan, 256 MiB report, count lines at its end, median of 3 runs a round", [
        ("read", "copy --read REPORT (a plain read)", "%s --read %s" % (q(copy), report), {}),
        ("zeroscan", "zeroscan REPORT 3", "%s %s 3" % (q(zeroscan), report),
         {0: 1.15, 2 + len(others): 0.5}),
    ] + [
        ("zeroscan %d" % (i + 2), "zeroscan REPORT 3, build %d" % (i + 2),
         "%s %s 3" % (q(z), report), {})
        for i, (d, (_, z)) in enumerate(others)
    ] + [
        ("grep", "grep -q -m1 '^0 parser errors' REPORT",
         "grep -q -m1 '^0 parser errors' " + report, {}),
    ], args.rounds, runs=3, prepare="cat %s > /dev/null" % report,
        yardsticks=(0, 2 + len(others)))
    targets += t
    raw.append(r)

    small = q(corpus("small.txt"))
    t, r = compare("1 KiB files, whole runs, median of 50 runs a round", [
        ("cp", "cp IN OUT", "cp %s %s" % (small, q(out("cp-small.txt"))), {}),
        ("eolmend", "eolmend IN OUT", "%s %s %s" % (q(eolmend), small, q(out("eolmend-small.txt"))),
         {0: 1.0}),
        ("zeroscan", "zeroscan REPORT 3", "%s %s 3" % (q(zeroscan), q(corpus("small-report.txt"))),
         {0: 1.0}),
        ("true", "/bin/true (starting a process)", "/bin/true", {}),
    ], args.rounds, runs=50, shell=False, yardsticks=(0, 3),
        prepare="rm -f %s %s" % (q(out("cp-small.txt")), q(out("eolmend-small.txt"))))
    targets += t
    raw.append(r)

    if not args.quick:
        targets.append(memory(eolmend, zeroscan))
    print("\nload average at the end: %s" % loadavg())
    with open(os.path.join(OUT, "last-run.json"), "w") as f:
        json.dump({"tables": raw, "targets": targets}, f, indent=1)
    for state in ("missed", "unstable"):
        which = ["%s (%.3f, spread %.0f %%)" % (what, ratio, 100 * spread)
                 for what, ratio, _, v, spread in targets if v == state]
        print("targets %s: %s" % (state, "; ".join(which) if which else "none"))
    print("targets met: %d of %d" % (sum(1 for x in targets if x[3] == "met"), len(targets)))


if __name__ == "__main__":
    main()
