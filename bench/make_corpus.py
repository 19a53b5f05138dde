#!/usr/bin/env python3
"""Writes the benchmark corpora into a folder, the same bytes on every run.

  mixed.txt   256 MiB of lines of 0 to 120 characters ending in LF, CR LF or
              CR CR LF
  lf.txt      the same kind of lines, LF ends only
  crcrlf.txt  the same kind of lines, CR CR LF ends only
  report.txt  256 MiB of a parser's progress output, its count lines at the end
  oneline.txt one line of 256 MiB, with a CR in every MiB
  small.txt   1 KiB of short lines with mixed line ends
  small-report.txt  1 KiB of a report, its count lines at the end

A file that exists with the right size is left alone.
"""
import os
import sys

MIB = 1024 * 1024
BIG = 256 * MIB


class Rng:
    """xorshift64*: a fixed sequence on every Python version."""

    def __init__(self, seed):
        self.state = seed

    def next(self):
        x = self.state
        x ^= (x >> 12)
        x ^= (x << 25) & 0xFFFFFFFFFFFFFFFF
        x ^= (x >> 27)
        self.state = x
        return ((x * 0x2545F4914F6CDD1D) & 0xFFFFFFFFFFFFFFFF) >> 32

    def below(self, n):
        return self.next() % n


WORDS = (b"the element attribute value of a in to parser entity reference "
         b"document node text is not and declared default namespace xml "
         b"encoding utf-8 version 1.0 standalone yes <doc> </doc> &amp; "
         b"x=\"1\" id='a7' 42 2024-05-17 0x1F 3.14").split()


def text_line(rng, length):
    """A line of words and digits, cut to length characters."""
    out = bytearray()
    while len(out) < length:
        out += WORDS[rng.below(len(WORDS))]
        out += b" "
    return bytes(out[:length])


def line_pool(rng, count):
    return [text_line(rng, rng.below(121)) for _ in range(count)]


def write_lines(path, rng, pool, ends, size):
    """Fills path with size bytes of pool lines, each ending in one of ends."""
    with open(path, "wb") as f:
        left = size
        while left > 0:
            chunk = bytearray()
            while len(chunk) < MIB:
                chunk += pool[rng.below(len(pool))]
                chunk += ends[rng.below(len(ends))]
            chunk = chunk[:left]
            f.write(chunk)
            left -= len(chunk)


FILES = ["xmlconf/xmltest/valid/sa/%03d.xml", "xmlconf/ibm/valid/P%02d/ibm%02dv01.xml",
         "xmlconf/oasis/p%02dpass1.xml", "xmlconf/sun/invalid/attr%02d.xml",
         "xmlconf/eduni/namespaces/1.0/%03d.xml"]


def report_line(rng, i):
    """One line of a parser test run's progress output."""
    path = FILES[rng.below(len(FILES))]
    path = path % ((rng.below(100),) * path.count("%"))
    kind = rng.below(10)
    if kind < 6:
        return b"[%7d] %s: ok, %d elements, %d attributes, %d.%02d ms\n" % (
            i, path.encode(), rng.below(5000), rng.below(900), rng.below(40), rng.below(100))
    if kind < 8:
        return b"  %s:%d:%d: warning: attribute value normalised\n" % (
            path.encode(), rng.below(3000), rng.below(120))
    if kind < 9:
        return b"  checked %d of %d entities, %d external\n" % (
            rng.below(100), rng.below(100) + 100, rng.below(10))
    return b"\n"


REPORT_END = (b"parsed 123456 documents\n"
              b"0 parser errors\n"
              b"0 parser warnings\n"
              b"conformance checker: 123456 documents\n"
              b"0 conformance checker errors\n")


def write_report(path, rng, size):
    with open(path, "wb") as f:
        body = size - len(REPORT_END)
        i = 0
        while body > 0:
            chunk = bytearray()
            while len(chunk) < MIB:
                i += 1
                chunk += report_line(rng, i)
            chunk = chunk[:body]
            if len(chunk) == body:
                chunk[-1:] = b"\n"
            f.write(chunk)
            body -= len(chunk)
        f.write(REPORT_END)


def write_one_line(path, size):
    with open(path, "wb") as f:
        block = b"x" * (MIB - 1) + b"\r"
        for _ in range(size // MIB - 1):
            f.write(block)
        f.write(b"x" * (MIB - 3) + b"\r\r\n")


def main():
    folder = sys.argv[1]
    os.makedirs(folder, exist_ok=True)
    makers = {
        "mixed.txt": (BIG, lambda p: write_lines(p, Rng(1), line_pool(Rng(2), 4096),
                                                 [b"\n", b"\r\n", b"\r\r\n"], BIG)),
        "lf.txt": (BIG, lambda p: write_lines(p, Rng(3), line_pool(Rng(4), 4096), [b"\n"], BIG)),
        "crcrlf.txt": (BIG, lambda p: write_lines(p, Rng(9), line_pool(Rng(10), 4096),
                                                  [b"\r\r\n"], BIG)),
        "report.txt": (BIG, lambda p: write_report(p, Rng(5), BIG)),
        "oneline.txt": (BIG, lambda p: write_one_line(p, BIG)),
        "small.txt": (1024, lambda p: write_lines(p, Rng(6), line_pool(Rng(7), 64),
                                                  [b"\n", b"\r\n", b"\r\r\n"], 1024)),
        "small-report.txt": (1024, lambda p: write_report(p, Rng(8), 1024)),
    }
    for name, (size, make) in makers.items():
        path = os.path.join(folder, name)
        if os.path.exists(path) and os.path.getsize(path) == size:
            continue
        print("writing " + path, file=sys.stderr)
        make(path + ".part")
        os.replace(path + ".part", path)


if __name__ == "__main__":
    main()
