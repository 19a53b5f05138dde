"""Reproducible packages: the package of the build under test and that of a
second build of the same sources, configured with the same settings in
another folder (another absolute path) and built later, must be the same
bytes. The time of the second build's files, the folders, the time zone,
the locale and the umask all differ; SOURCE_DATE_EPOCH, the sources and the
settings do not. The second build takes a copy of the sources, and both its
folders have long names found nowhere else: a package that holds neither,
and is the same bytes as the first build's, holds no path of that build
either, wherever its clone lies (a short path such as /p would match text
that names no folder at all).

python3 test_reproducible.py --cmake CMAKE --cpack CPACK --generator DEB|ZIP
    --source DIR --build DIR -- CONFIGURE-ARGS..."""

import argparse
import io
import os
import re
import shutil
import subprocess
import sys
import tarfile
import tempfile
import uuid
import zipfile

from packages import make_package


def run(args, **kwargs):
    proc = subprocess.run(args, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=1200, **kwargs)
    if proc.returncode != 0:
        print(proc.stdout.decode(errors="replace"))
        raise AssertionError("%s: status %d" % (" ".join(args[:3]), proc.returncode))


# The second build also runs in another time zone, locale and umask.
SECOND_ENV = {"TZ": "XXX-14", "LC_ALL": "C.UTF-8"}  # UTC+14, no tzdata needed
SECOND_UMASK = 0o027


def source_date_epoch(build):
    """SOURCE_DATE_EPOCH of a build, as its CPack configuration holds it. Read
    after cpack ran, since cpack configures the build again after a commit."""
    with open(os.path.join(build, "CPackConfig.cmake")) as f:
        found = re.search(r'^set\(CPACK_SOURCE_DATE_EPOCH "([0-9]+)"\)$', f.read(), re.M)
    assert found, "no CPACK_SOURCE_DATE_EPOCH in %s/CPackConfig.cmake" % build
    return found.group(1)


def copy_sources(source, folder):
    """Copies the source folder into folder, without its git history, the
    build trees inside it (folders with a CMakeCache.txt) and the copy."""
    def leave_out(parent, names):
        return [n for n in names if n == ".git" or os.path.exists(os.path.join(parent, n, "CMakeCache.txt"))
                or os.path.realpath(os.path.join(parent, n)) == os.path.realpath(os.path.dirname(folder))]
    shutil.copytree(source, folder, symlinks=True, ignore=leave_out)


def second_build(args, source, folder, epoch):
    """Configures and builds the second build, without its tests, from source
    in folder."""
    env = dict(os.environ, SOURCE_DATE_EPOCH=epoch, **SECOND_ENV)
    run([args.cmake, "-S", source, "-B", folder, "-DBUILD_TESTING=OFF"] + args.configure, env=env)
    run([args.cmake, "--build", folder, "-j2"], env=env)


def members(path):
    """Name and bytes of every file in a .deb (its ar members and the files in
    their tar archives) or a .zip."""
    out = {}
    if path.endswith(".zip"):
        with zipfile.ZipFile(path) as z:
            for name in z.namelist():
                out[name] = z.read(name)
        return out
    with open(path, "rb") as f:
        data = f.read()
    assert data[:8] == b"!<arch>\n", "%s is no ar archive" % path
    at = 8
    while at < len(data):
        name = data[at:at + 16].decode().strip().rstrip("/")
        size = int(data[at + 48:at + 58])
        body = data[at + 60:at + 60 + size]
        out[name] = body
        if ".tar" in name:
            with tarfile.open(fileobj=io.BytesIO(body)) as tar:
                for entry in tar:
                    content = tar.extractfile(entry).read() if entry.isfile() else b""
                    out["%s:%s" % (name, entry.name)] = content
                    out["%s:%s (header)" % (name, entry.name)] = repr(
                        (entry.mode, entry.uid, entry.gid, entry.uname, entry.gname, entry.mtime)).encode()
        at += 60 + size + (size & 1)
    return out


def differences(a, b):
    ma, mb = members(a), members(b)
    names = sorted(set(ma) | set(mb))
    return [n for n in names if ma.get(n) != mb.get(n)]


def build_paths_in(package, paths):
    """(member, path) for every member of the package that names one of paths."""
    found = []
    for name, data in members(package).items():
        for p in paths:
            if p.encode() in data:
                found.append((name, p))
    return found


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--cmake", required=True)
    parser.add_argument("--cpack", required=True)
    parser.add_argument("--generator", required=True, choices=["DEB", "ZIP"])
    parser.add_argument("--source", required=True, help="the source folder")
    parser.add_argument("--build", required=True, help="the build under test")
    parser.add_argument("configure", nargs="*", help="configure arguments of the build under test")
    args = parser.parse_args()
    if args.generator == "DEB" and not shutil.which("dpkg-deb"):
        print("SKIPPED: dpkg-deb not found")
        sys.exit(77)
    scratch = tempfile.mkdtemp(prefix="package-reproducible-")
    try:
        first = make_package(args.cpack, os.path.join(args.build, "CPackConfig.cmake"), args.generator,
                             os.path.join(scratch, "first"))
        # Names no package text holds by chance: a random token in each.
        token = uuid.uuid4().hex
        source = os.path.join(scratch, "reproducible-sources-" + token)
        folder = os.path.join(scratch, "reproducible-build-" + token)
        copy_sources(args.source, source)
        umask = os.umask(SECOND_UMASK)
        try:
            second_build(args, source, folder, source_date_epoch(args.build))
            second = make_package(args.cpack, os.path.join(folder, "CPackConfig.cmake"), args.generator,
                                  os.path.join(scratch, "second"), env=dict(os.environ, **SECOND_ENV))
        finally:
            os.umask(umask)
        with open(first, "rb") as f, open(second, "rb") as g:
            same = f.read() == g.read()
        if not same:
            raise AssertionError("the two builds' %s differ in: %s" % (
                os.path.basename(first), ", ".join(differences(first, second)) or "the archive itself"))
        # The same bytes: the first package holds the first build's paths
        # exactly where the second holds its own, and that holds no trace of
        # them, in whatever form (absolute, relative, with \\ for /).
        paths = [token]
        found = build_paths_in(second, paths)
        assert not found, "build paths in the package: %r" % found
    except AssertionError as e:
        print("FAIL: %s" % e)
        sys.exit(1)
    finally:
        shutil.rmtree(scratch, ignore_errors=True)
    print("%s: the same bytes from %s and from a second build in %s" % (
        os.path.basename(first), args.build, folder))


if __name__ == "__main__":
    main()
