"""Runs `cmake --install` of the build into a scratch prefix and checks the
files it put there: the programs, the compressed manual pages, the
package documents and the examples, and nothing else. The lintian
overrides belong in the .deb alone (test_deb.py checks that they are
there)."""

import argparse
import os
import shutil
import subprocess
import sys
import tempfile

from packages import example_files

PACKAGE = "eolmend-zeroscan"
WANT = sorted([
    "bin/eolmend",
    "bin/zeroscan",
    "share/man/man1/eolmend.1.gz",
    "share/man/man1/zeroscan.1.gz",
    "share/doc/%s/copyright" % PACKAGE,
    "share/doc/%s/changelog.gz" % PACKAGE,
])


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--cmake", required=True)
    parser.add_argument("--build", required=True, help="the build folder")
    parser.add_argument("--examples", required=True, help="the source folder examples/")
    args = parser.parse_args()
    want = sorted(WANT + ["share/doc/%s/%s" % (PACKAGE, name) for name in example_files(args.examples)])
    prefix = tempfile.mkdtemp(prefix="install-prefix-")
    try:
        subprocess.run([args.cmake, "--install", args.build, "--prefix", prefix], check=True,
                       stdout=subprocess.DEVNULL, timeout=300)
        files = sorted(os.path.relpath(os.path.join(folder, name), prefix)
                       for folder, _, names in os.walk(prefix) for name in names)
    finally:
        shutil.rmtree(prefix, ignore_errors=True)
    if files != want:
        print("FAIL: cmake --install put %r\n  extra: %r\n  missing: %r" % (
            files, sorted(set(files) - set(want)), sorted(set(want) - set(files))))
        sys.exit(1)
    print("cmake --install: the programs, manual pages, documents and examples, nothing else")


if __name__ == "__main__":
    main()
