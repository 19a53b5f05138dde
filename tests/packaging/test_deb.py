"""Makes the Debian package with cpack in a scratch folder, checks its control
fields, its contents and the SHA256SUMS beside it, unpacks it with dpkg-deb -x
and runs the tools it installed. Exits 77 (skipped) where dpkg-deb is
missing."""

import argparse
import gzip
import os
import re
import shutil
import subprocess
import sys
import tempfile

from packages import check_sums, example_files, make_package, sha256

PACKAGE = "eolmend-zeroscan"
DOC = "usr/share/doc/%s/" % PACKAGE
BINARIES = ["usr/bin/eolmend", "usr/bin/zeroscan"]
PAGES = ["usr/share/man/man1/eolmend.1.gz", "usr/share/man/man1/zeroscan.1.gz"]
DOCS = [DOC + "copyright", DOC + "changelog.gz"]
OVERRIDES = ["usr/share/lintian/overrides/%s" % PACKAGE]
REPORT = b"0 parser errors\n0 parser warnings\nsummary\n0 conformance checker errors\n"


def output(args, **kwargs):
    return subprocess.run(args, check=True, stdout=subprocess.PIPE, timeout=300, **kwargs).stdout.decode()


def check_fields(deb, version, maintainer):
    fields = dict(line.split(": ", 1) for line in output(["dpkg-deb", "-f", deb]).splitlines()
                  if ": " in line and not line.startswith(" "))
    arch = output(["dpkg", "--print-architecture"]).strip()
    assert fields.get("Package") == PACKAGE, fields
    assert fields.get("Version") == version, "Version %r, want %r" % (fields.get("Version"), version)
    assert fields.get("Architecture") == arch, "Architecture %r, want %r" % (fields.get("Architecture"), arch)
    assert fields.get("Maintainer") and fields.get("Section"), fields
    depends = [d.strip() for d in fields.get("Depends", "").split(",") if d.strip()]
    assert [d.split()[0] for d in depends] == ["libc6"], \
        "Depends %r: the tools need the C library alone" % fields.get("Depends")
    if shutil.which("dpkg-shlibdeps"):
        assert re.fullmatch(r"libc6 \(>= [0-9.]+\)", depends[0]), \
            "Depends %r: dpkg-shlibdeps states the version the programs need" % depends[0]
    else:
        print("SKIPPED CHECK: dpkg-shlibdeps: the version in Depends (Debian package dpkg-dev)")
    assert fields.get("Maintainer") == maintainer, "Maintainer %r, want %r" % (fields.get("Maintainer"), maintainer)
    # A name and an address, under no domain reserved for examples.
    found = re.fullmatch(r"[^<>@]+ <[^<>@\s]+@([a-z0-9-]+(?:\.[a-z0-9-]+)+)>", maintainer)
    assert found, "Maintainer %r is not \"Name <address>\"" % maintainer
    domain = found.group(1)
    assert not re.search(r"(^|\.)(example|invalid|test|localhost|local)$|(^|\.)example\.(com|net|org)$", domain), \
        "Maintainer %r: a placeholder domain" % maintainer


def configured_maintainer(config):
    """The maintainer the build named (PACKAGE_MAINTAINER), as CPackConfig.cmake
    holds it."""
    with open(config) as f:
        found = re.search(r'^set\(CPACK_PACKAGE_CONTACT "(.*)"\)$', f.read(), re.M)
    assert found, "%s names no CPACK_PACKAGE_CONTACT" % config
    return found.group(1)


def gunzip(path):
    """The bytes of a file compressed as Debian wants it: gzip -n, no name and
    no time in the header."""
    with open(path, "rb") as f:
        header = f.read(10)
    assert header[:3] == b"\x1f\x8b\x08", "%s is not gzip" % path
    assert not header[3] & 0x08 and header[4:8] == b"\0\0\0\0", "%s carries a name or a time" % path
    with gzip.open(path) as f:
        return f.read()


def check_contents(deb, root, args, maintainer):
    listing = output(["dpkg-deb", "-c", deb]).splitlines()
    files = sorted(l.split()[-1][2:] for l in listing if not l.startswith("d"))
    examples = {DOC + name: source for name, source in example_files(args.examples).items()}
    assert files == sorted(BINARIES + PAGES + DOCS + OVERRIDES + list(examples)), "package holds %r" % files
    subprocess.run(["dpkg-deb", "-x", deb, root], check=True, timeout=300)
    for packed, source in examples.items():
        with open(os.path.join(root, packed), "rb") as f, open(source, "rb") as want:
            assert f.read() == want.read(), "%s differs from %s" % (packed, source)
    # Stripped as dh_strip strips: no symbols, no .comment, no .note.
    if shutil.which("readelf"):
        for binary in BINARIES:
            sections = re.findall(r"^\s*\[\s*\d+\] (\S+)", output(["readelf", "-S", "-W", os.path.join(root, binary)]),
                                  re.M)
            assert ".text" in sections, "%s: no sections read: %r" % (binary, sections)
            kept = [s for s in (".symtab", ".comment", ".note") if s in sections]
            assert not kept, "%s keeps %s" % (binary, ", ".join(kept))
    else:
        print("SKIPPED CHECK: readelf: the sections of the packed programs (Debian package binutils)")
    for page in PAGES:
        with open(os.path.join(args.man, os.path.basename(page)[:-3]), "rb") as want:
            assert gunzip(os.path.join(root, page)) == want.read(), "%s differs from the built page" % page
        header = gunzip(os.path.join(root, page)).split(b"\n", 1)[0].decode()
        assert '"%s %s"' % (PACKAGE, args.version) in header, "%s: header %r" % (page, header)
    # The licence, whole, in a machine-readable Debian copyright file.
    with open(os.path.join(root, DOC, "copyright")) as f:
        copyright = f.read()
    with open(args.license) as f:
        license = f.read()
    holder = re.search(r"^Copyright \(c\) (.+)$", license, re.M).group(1)
    assert copyright.startswith("Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"), \
        "copyright is not machine-readable"
    assert re.search(r"^Files: \*\nCopyright: %s\nLicense: Expat\n" % re.escape(holder), copyright, re.M), \
        "copyright names no holder or licence"
    body = license[license.index("Permission "):].strip()
    field = re.search(r"^License: Expat\n((?: .*\n)+)", copyright, re.M).group(1)
    unfolded = "\n".join("" if l == " ." else l[1:] for l in field.rstrip("\n").split("\n"))
    assert unfolded == body, "copyright does not hold the text of LICENSE"
    # The changelog's latest entry is this version.
    changelog = gunzip(os.path.join(root, DOC, "changelog.gz")).decode()
    assert changelog.startswith("%s (%s) " % (PACKAGE, args.version)), \
        "changelog begins %r, want an entry for %s" % (changelog.split("\n")[0], args.version)
    # Signed by the Maintainer field's maintainer, PACKAGE_MAINTAINER.
    signed = re.findall(r"^ -- (.+?)  ", changelog, re.M)
    assert signed and all(s == maintainer for s in signed), \
        "changelog signed by %r, the Maintainer field names %r" % (signed, maintainer)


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
    parser.add_argument("--man", required=True, help="folder of the built manual pages")
    parser.add_argument("--license", required=True, help="the LICENSE file")
    parser.add_argument("--examples", required=True, help="the source folder examples/")
    args = parser.parse_args()
    if not shutil.which("dpkg-deb"):
        print("SKIPPED: dpkg-deb not found")
        sys.exit(77)
    scratch = tempfile.mkdtemp(prefix="package-deb-")
    try:
        # A folder that already holds another package and a SHA256SUMS with
        # its line and one of a package since removed.
        out = os.path.join(scratch, "out")
        os.mkdir(out)
        with open(os.path.join(out, "older.tar.gz"), "wb") as f:
            f.write(b"an older package")
        with open(os.path.join(out, "SHA256SUMS"), "w") as f:
            f.write("%s  older.tar.gz\n%s  removed.deb\n" % (sha256(os.path.join(out, "older.tar.gz")), "0" * 64))
        deb = make_package(args.cpack, args.config, "DEB", out)
        check_sums(deb, others=["older.tar.gz"])
        maintainer = configured_maintainer(args.config)
        check_fields(deb, args.version, maintainer)
        root = os.path.join(scratch, "root")
        check_contents(deb, root, args, maintainer)
        work = os.path.join(scratch, "work")
        os.mkdir(work)
        check_tools_run(root, args.version, work)
    except AssertionError as e:
        print("FAIL: %s" % e)
        sys.exit(1)
    finally:
        shutil.rmtree(scratch, ignore_errors=True)
    print("package %s: fields, contents, checksum and installed tools as expected" % os.path.basename(deb))


if __name__ == "__main__":
    main()
