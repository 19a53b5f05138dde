"""Makes the Debian package with cpack in a scratch folder and runs lintian on
it: any error (E:) or warning (W:) fails, as it would for a distribution, and
so does any hardening tag; other informational tags (I:, P:) are printed and
pass. Exits 77 (skipped) where lintian or dpkg-deb is missing; CI installs
both."""

import argparse
import os
import shutil
import subprocess
import sys
import tempfile

from packages import make_package


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--cpack", required=True)
    parser.add_argument("--config", required=True, help="CPackConfig.cmake of the build")
    args = parser.parse_args()
    missing = [tool for tool in ("lintian", "dpkg-deb") if not shutil.which(tool)]
    if missing:
        print("SKIPPED: not found: %s (Debian packages lintian, dpkg)" % ", ".join(missing))
        sys.exit(77)
    scratch = tempfile.mkdtemp(prefix="package-lintian-")
    try:
        deb = make_package(args.cpack, args.config, "DEB", os.path.join(scratch, "out"))
        # --info: each tag with its explanation, should one fail.
        proc = subprocess.run(["lintian", "--fail-on", "error,warning", "--info", "--display-info", "--pedantic",
                               deb],
                              stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=600)
    finally:
        shutil.rmtree(scratch, ignore_errors=True)
    report = proc.stdout.decode(errors="replace")
    print(report)
    # Hardening tags are only informational, yet each one means a program
    # lost a protection the build gives it (cmake/Hardening.cmake).
    tags = [line for line in report.splitlines()
            if line[:2] in ("E:", "W:") or line[:2] in ("I:", "P:") and ": hardening-" in line]
    # A status but no tag: lintian itself failed, on an unreadable package say.
    if tags or proc.returncode != 0:
        print(proc.stderr.decode(errors="replace"))
        print("FAIL: lintian: status %d, %d errors, warnings and hardening tags:" % (proc.returncode, len(tags)))
        print("\n".join(tags))
        sys.exit(1)
    print("lintian %s: no errors, no warnings, no hardening tags" % os.path.basename(deb))


if __name__ == "__main__":
    main()
