"""Makes the Debian package with cpack in a scratch folder, checks its control
fields and contents, unpacks it with dpkg-deb -x and runs the tools it
installed. Exits 77 (skipped) where dpkg-deb is missing."""

import argparse
import glob
import os
import shutil
import subprocess
import sys
import tempfile

BINARIES = ["usr/bin/eolmend", "usr/bin/zeroscan"]
PAGES = ["usr/share/man/man1/eolmend.1", "usr/share/man/man1/zeroscan.1"]
REPORT = b"0 parser errors\n0 parser warnings\nsummary\n0 conformance checker errors\n"


def output(args, **kwargs):
    return subprocess.run(args, check=True, stdout=subprocess.PIPE, timeout=300, **kwargs).stdout.decode()


def make_package(args, scratch):
    subprocess.run([args.cpack, "--config", args.config, "-G", "DEB", "-B", scratch], check=True,
                   stdout=subprocess.DEVNULL, timeout=300)
    debs = glob.glob(os.path.join(scratch, "*.deb"))
    assert len(debs) == 1, "cpack made %r" % debs
    return debs[0]


def check_fields(deb, version):
    fields = dict(line.split(": ", 1) for line in output(["dpkg-deb", "-f", deb]).splitlines()
                  if ": " in line and not line.startswith(" "))
    arch = output(["dpkg", "--print-architecture"]).strip()
    assert fields.get("Package") == "eolmend-zeroscan", fields
    assert fields.get("Version") == version, "Version %r, want %r" % (fields.get("Version"), version)
    assert fields.get("Architecture") == arch, "Architecture %r, want %r" % (fields.get("Architecture"), arch)
    assert fields.get("Maintainer") and fields.get("Section"), fields
    depends = [d.split()[0] for d in fields.get("Depends", "").split(",") if d.strip()]
    assert depends == ["libc6"], "Depends %r: the tools need the C library alone" % fields.get("Depends")


def check_contents(deb, root, man_dir):
    listing = output(["dpkg-deb", "-c", deb]).splitlines()
    files = sorted(l.split()[-1][2:] for l in listing if not l.startswith("d"))
    assert files == sorted(BINARIES + PAGES), "package holds %r" % files
    subprocess.run(["dpkg-deb", "-x", deb, root], check=True, timeout=300)
    for page in PAGES:
        with open(os.path.join(root, page), "rb") as got, \
                open(os.path.join(man_dir, os.path.basename(page)), "rb") as want:
            assert got.read() == want.read(), "%s differs from its source" % page


def run(root, tool, args, cwd):
    proc = subprocess.run([os.path.join(root, "usr/bin", tool)] + args, cwd=cwd, stdin=subprocess.DEVNULL,
                          stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=60)
    return proc.returncode, proc.stdout, proc.stderr


def check_tools_run(root, version, work):
    with open(os.path.join(work, "in.txt"), "wb") as f:
        f.write(b"one\r\r\ntwo\r\r\n")
    with open(os.path.join(work, "report.txt"), "wb") as f:
        f.write(REPORT)
    assert run(root, "eolmend", ["in.txt", "out.txt"], work) == (0, b"", b"")
    with open(os.path.join(work, "out.txt"), "rb") as f:
        assert f.read() == b"one\r\ntwo\r\n", "eolmend did not mend"
    assert run(root, "zeroscan", ["report.txt", "3"], work) == (0, b"", b""), "clean report fails"
    assert run(root, "zeroscan", ["in.txt", "1"], work) == (1, b"", b""), "report without counts passes"
    for tool in ("eolmend", "zeroscan"):
        status, out, err = run(root, tool, ["--version"], work)
        assert (status, out, err) == (0, ("%s %s\n" % (tool, version)).encode(), b""), (tool, out, err)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--cpack", required=True)
    parser.add_argument("--config", required=True, help="CPackConfig.cmake of the build")
    parser.add_argument("--version", required=True, help="the project version")
    parser.add_argument("--man", required=True, help="folder of the manual page sources")
    args = parser.parse_args()
    if not shutil.which("dpkg-deb"):
        print("SKIPPED: dpkg-deb not found")
        sys.exit(77)
    scratch = tempfile.mkdtemp(prefix="package-deb-")
    try:
        deb = make_package(args, os.path.join(scratch, "out"))
        check_fields(deb, args.version)
        root = os.path.join(scratch, "root")
        check_contents(deb, root, args.man)
        work = os.path.join(scratch, "work")
        os.mkdir(work)
        check_tools_run(root, args.version, work)
    except AssertionError as e:
        print("FAIL: %s" % e)
        sys.exit(1)
    finally:
        shutil.rmtree(scratch, ignore_errors=True)
    print("package %s: fields, contents and installed tools as expected" % os.path.basename(deb))


if __name__ == "__main__":
    main()
