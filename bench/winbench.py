#!/usr/bin/env python3
"""Times eolmend.exe and zeroscan.exe under Wine against a plain binary copy
built with the same toolchain, and counts eolmend.exe's read and write calls.

  bash bench/run --windows [--preset P] [--build DIR] [--rounds N] [--also DIR]...

Builds the tools with the windows preset (msvcrt.dll; --preset windows-ucrt
for the Universal C Runtime, as the .zip ships them) in build/P unless
--build names another directory, and the yardstick bench/wincopy.cpp with
the same mingw-w64 compiler against the same runtime, writes 128 MiB corpora into bench/corpus/ (win-*.txt, the
same bytes on every machine) and runs everything in a Wine prefix of its own
(build/winbench/prefix) with one persistent wineserver, LANG=C.UTF-8 and
WINEDEBUG=-all. --also DIR adds the tools of another Windows build (a build
tree, or a folder holding eolmend.exe and zeroscan.exe) beside them.

Rounds, clean state, ratios and the unstable flag are those of bench.py; a
second column gives each ratio to the runtime's text-mode read alone, which
the tools' reading cannot go below.
Read and write calls are counted with strace -f -y on the Wine process: the
calls on the input and on the output file, per MiB.
Needs hyperfine, strace, Wine and the mingw-w64 toolchain.
"""
import argparse
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile

import bench as B
import make_corpus

MIB = 1024 * 1024
SIZE = 128 * MIB
WORK = os.path.join(B.ROOT, "build/winbench")
PREFIX = os.path.join(WORK, "prefix")
CALLS_PER_MIB = 16  # most read calls per MiB of input, write calls per MiB of output
TARGET = 1.15  # most eolmend.exe may take, against the binary copy
MINGW = "x86_64-w64-mingw32-g++"


def need(programs):
    missing = [p for p in programs if shutil.which(p) is None]
    if missing:
        sys.exit("winbench: missing %s; install the Debian packages hyperfine, strace, wine, "
                 "wine64 and g++-mingw-w64-x86-64" % ", ".join(missing))


# The presets timed: mingw-w64's g++ against msvcrt.dll or the UCRT.
PRESETS = ("windows", "windows-ucrt")


def toolchain_flags(build):
    """The compile and link flags the tools' build took from its toolchain
    file (for the UCRT, its header mode and the driver's rules), from the
    build tree's CMakeCache.txt: the yardstick is built with the same."""
    flags = {}
    with open(os.path.join(build, "CMakeCache.txt")) as f:
        for line in f:
            name, _, value = line.rstrip("\n").partition("=")
            if name in ("CMAKE_CXX_FLAGS:STRING", "CMAKE_EXE_LINKER_FLAGS:STRING"):
                flags[name] = value.split()
    return flags["CMAKE_CXX_FLAGS:STRING"] + flags["CMAKE_EXE_LINKER_FLAGS:STRING"]


def build_tools(preset, build):
    if not os.path.exists(os.path.join(build, "CMakeCache.txt")):
        subprocess.run(["cmake", "--preset", preset, "-B", build], cwd=B.ROOT, check=True,
                       stdout=subprocess.DEVNULL)
    subprocess.run(["cmake", "--build", build, "-j2", "--target", "eolmend", "zeroscan"],
                   cwd=B.ROOT, check=True, stdout=subprocess.DEVNULL)
    return tools_in(build)


def tools_in(folder):
    """eolmend.exe and zeroscan.exe of a build tree, or of a plain folder."""
    for layout in ("bin/{0}.exe", "{0}.exe"):
        paths = [os.path.join(folder, layout.format(t)) for t in ("eolmend", "zeroscan")]
        if all(os.path.exists(p) for p in paths):
            return paths
    sys.exit("winbench: no eolmend.exe and zeroscan.exe in " + folder)


def build_yardstick(preset, build):
    exe = os.path.join(WORK, "wincopy-%s.exe" % preset)
    subprocess.run([MINGW, "-std=c++20", "-O2", "-Wall", "-Wextra", "-Werror"] +
                   toolchain_flags(build) + ["-o", exe, os.path.join(B.BENCH, "wincopy.cpp")],
                   check=True)
    return exe


def write_corpora():
    makers = {
        "win-mixed.txt": lambda p: make_corpus.write_lines(
            p, make_corpus.Rng(1), make_corpus.line_pool(make_corpus.Rng(2), 4096),
            [b"\n", b"\r\n", b"\r\r\n"], SIZE),
        "win-lf.txt": lambda p: make_corpus.write_lines(
            p, make_corpus.Rng(3), make_corpus.line_pool(make_corpus.Rng(4), 4096), [b"\n"], SIZE),
        "win-crcrlf.txt": lambda p: make_corpus.write_lines(
            p, make_corpus.Rng(6), make_corpus.line_pool(make_corpus.Rng(7), 4096), [b"\r\r\n"],
            SIZE),
        "win-report.txt": lambda p: make_corpus.write_report(p, make_corpus.Rng(5), SIZE),
    }
    os.makedirs(B.CORPUS, exist_ok=True)
    for name, make in makers.items():
        path = B.corpus(name)
        if os.path.exists(path) and os.path.getsize(path) == SIZE:
            continue
        print("writing " + path, file=sys.stderr)
        make(path + ".part")
        os.replace(path + ".part", path)


def wine_session(action):
    wineserver = shutil.which("wineserver") or "/usr/lib/wine/wineserver64"
    subprocess.run(["sh", os.path.join(B.ROOT, "tests/wine/session"), action, wineserver,
                    shutil.which("wineboot")], check=True)


def io_calls(command, source, output):
    """Runs command under strace; returns (read calls on source, write calls on output, MiB
    written, writes other than the last that were not of 128 KiB). Wine reads and writes a
    disk file with read/pread64 and write/pwrite64."""
    if os.path.exists(output):
        os.remove(output)
    with tempfile.NamedTemporaryFile(mode="r", suffix=".strace") as log:
        subprocess.run(["strace", "-f", "-y", "-e", "trace=read,pread64,write,pwrite64", "-o",
                        log.name] + command, check=True, stdout=subprocess.DEVNULL, cwd=B.ROOT)
        reads = re.compile(r"\bp?read(64)?\(\d+<%s>" % re.escape(os.path.realpath(source)))
        writes = re.compile(r"\bp?write(64)?\(\d+<%s>.*= (\d+)$" %
                            re.escape(os.path.realpath(output)))
        lines = log.readlines()
    sizes = [int(m.group(2)) for m in (writes.search(line.rstrip()) for line in lines) if m]
    return (sum(1 for line in lines if reads.search(line)), len(sizes),
            os.path.getsize(output) / MIB, sum(1 for n in sizes[:-1] if n != 128 * 1024))


def main():
    parser = argparse.ArgumentParser(prog="bench/run --windows",
                                     description=" ".join(__doc__.split("\n")[:2]))
    parser.add_argument("--preset", choices=PRESETS, default="windows",
                        help="the tools' preset, and the yardstick's runtime")
    parser.add_argument("--build", help="build directory of the tools (built if missing; "
                        "default build/PRESET)")
    parser.add_argument("--rounds", type=int, default=7, help="pairs per ratio, at least 5")
    parser.add_argument("--also", action="append", default=[], metavar="DIR",
                        help="another Windows build to time beside it; may be repeated")
    args = parser.parse_args()
    if args.rounds < 5:
        sys.exit("winbench: --rounds must be at least 5")
    need(["hyperfine", "strace", "wine", "wineboot", MINGW, "cmake", "sync", "lscpu"])
    os.makedirs(WORK, exist_ok=True)
    build = os.path.abspath(args.build or os.path.join(B.ROOT, "build", args.preset))
    eolmend, zeroscan = build_tools(args.preset, build)
    others = [tools_in(os.path.abspath(d)) for d in args.also]
    copy = build_yardstick(args.preset, build)
    write_corpora()
    os.makedirs(B.FILES, exist_ok=True)
    os.makedirs(B.TMPFS, exist_ok=True)
    os.chdir(B.ROOT)
    os.environ.update(WINEPREFIX=PREFIX, WINEDEBUG="-all", LANG="C.UTF-8", LC_ALL="C.UTF-8")
    wine = shutil.which("wine")
    cpu = B.lscpu()
    print("cpu (lscpu): %s, family %s, model %s; %s CPUs; kernel %s" % (
        cpu.get("Model name", "?"), cpu.get("CPU family", "?"), cpu.get("Model", "?"),
        cpu.get("CPU(s)", "?"), os.uname().release))
    print("wine: %s; compiler: %s; preset: %s; hyperfine: %s" % (
        B.first_line(["wine", "--version"]), B.first_line([MINGW, "--version"]), args.preset,
        B.first_line(["hyperfine", "--version"])))
    for i, (e, _) in enumerate(others):
        print("build %d: %s" % (i + 2, os.path.dirname(e)))
    wine_session("start")
    try:
        targets, raw, calls = run_tables(args, wine, copy, eolmend, zeroscan, others)
    finally:
        wine_session("stop")
    print("\nload average at the end: %s" % B.loadavg())
    with open(os.path.join(B.OUT, "windows-last-run.json"), "w") as f:
        json.dump({"tables": raw, "targets": targets, "write_calls": calls}, f, indent=1)
    for state in ("missed", "unstable"):
        which = ["%s (%.3f, spread %.0f %%)" % (what, ratio, 100 * spread)
                 for what, ratio, _, v, spread in targets if v == state]
        print("targets %s: %s" % (state, "; ".join(which) if which else "none"))
    print("targets met: %d of %d" % (sum(1 for x in targets if x[3] == "met"), len(targets)))


def run_tables(args, wine, copy, eolmend, zeroscan, others):
    q = B.q
    targets = []
    raw = []
    clean = "rm -f %s/* %s/*; sync" % (q(B.FILES), B.TMPFS)
    for name, what in (("win-mixed.txt", "128 MiB of short lines, mixed line ends"),
                       ("win-lf.txt", "128 MiB of short lines, LF only"),
                       ("win-crcrlf.txt", "128 MiB of short lines, CR CR LF only")):
        src = q(B.corpus(name))
        for place, folder in (("disk", B.FILES), ("tmpfs", B.TMPFS)):
            t, r = B.compare("Wine: eolmend.exe, %s, output on %s (%s), median of 3 runs a round" % (
                what, place, folder), [
                ("copy", "wincopy.exe IN OUT (binary copy)",
                 "%s %s %s %s" % (wine, q(copy), src, q(B.out("copy.txt", folder))), {}),
                ("eolmend", "eolmend.exe IN OUT",
                 "%s %s %s %s" % (wine, q(eolmend), src, q(B.out("eolmend.txt", folder))),
                 {0: TARGET}),
            ] + [
                ("eolmend %d" % (i + 2), "eolmend.exe IN OUT, build %d" % (i + 2),
                 "%s %s %s %s" % (wine, q(e), src, q(B.out("eolmend-%d.txt" % (i + 2), folder))),
                 {})
                for i, (e, _) in enumerate(others)
            ] + [
                ("start", "eolmend.exe --version (start-up)", "%s %s --version" % (
                    wine, q(eolmend)), {}),
            ], args.rounds, runs=3, prepare="%s; cat %s > /dev/null" % (clean, src))
            targets += t
            raw.append(r)

    report = q(B.corpus("win-report.txt"))
    t, r = B.compare("Wine: zeroscan.exe, 128 MiB report, count lines at its end, median of 3 "
                     "runs a round", [
        ("read", "wincopy.exe --read REPORT (binary)", "%s %s --read %s" % (wine, q(copy), report),
         {}),
        ("zeroscan", "zeroscan.exe REPORT 3", "%s %s %s 3" % (wine, q(zeroscan), report),
         {0: 1.15}),
    ] + [
        ("zeroscan %d" % (i + 2), "zeroscan.exe REPORT 3, build %d" % (i + 2),
         "%s %s %s 3" % (wine, q(z), report), {})
        for i, (_, z) in enumerate(others)
    ] + [
        ("text read", "wincopy.exe --read-text REPORT", "%s %s --read-text %s" % (
            wine, q(copy), report), {}),
        ("start", "eolmend.exe --version (start-up)", "%s %s --version" % (wine, q(eolmend)), {}),
    ], args.rounds, runs=3, prepare="%s; cat %s > /dev/null" % (clean, report))
    targets += t
    raw.append(r)

    print("\nRead calls on the input and write calls on the output (strace -f -y of the Wine "
          "process), per MiB read or written (target <= %d for eolmend.exe)" % CALLS_PER_MIB)
    calls = []
    runs = [("wincopy.exe", copy, "win-mixed.txt", None)]
    names = ("win-mixed.txt", "win-lf.txt", "win-crcrlf.txt")
    runs += [("eolmend.exe", eolmend, name, CALLS_PER_MIB) for name in names]
    runs += [("eolmend.exe, build %d" % (i + 2), e, name, None) for i, (e, _) in enumerate(others)
             for name in names]
    for label, exe, name, limit in runs:
        output = B.out("strace.txt")
        reads, writes, mib, odd = io_calls([wine, exe, B.corpus(name), output], B.corpus(name),
                                           output)
        os.remove(output)
        read_mib = os.path.getsize(B.corpus(name)) / MIB
        line = ("  %-24s %-15s reads %5d (%5.1f per MiB), writes %5d of %6.1f MiB (%5.1f per "
                "MiB), %d not of 128 KiB before the last") % (
            label, name, reads, reads / read_mib, writes, mib, writes / mib, odd)
        if limit is not None:
            for kind, per_mib in (("read", reads / read_mib), ("write", writes / mib)):
                v = "met" if per_mib <= limit else "missed"
                targets.append(("%s calls per MiB: %s, %s" % (kind, label, name), per_mib, limit,
                                v, 0.0))
            line += "  <= %d: %s" % (limit, targets[-2][3] + ", " + targets[-1][3])
        print(line)
        calls.append({"command": label, "input": name, "reads": reads, "writes": writes,
                      "mib": mib, "writes_not_of_a_block": odd})
    return targets, raw, calls


if __name__ == "__main__":
    main()
