"""Makes the Windows .zip with cpack in a scratch folder and checks what it
holds: the two programs, the manual pages as HTML and a README with CR LF
line ends, in one folder named for the package."""

import argparse
import os
import shutil
import subprocess
import sys
import tempfile
import zipfile


def make_package(args, scratch):
    subprocess.run([args.cpack, "--config", args.config, "-G", "ZIP", "-B", scratch], check=True,
                   stdout=subprocess.DEVNULL, timeout=300)
    zips = [n for n in os.listdir(scratch) if n.endswith(".zip")]
    assert len(zips) == 1, "cpack made %r" % zips
    return os.path.join(scratch, zips[0])


def check_zip(path, version):
    top = "eolmend-zeroscan-%s-win64/" % version
    assert os.path.basename(path) == top[:-1] + ".zip", "package named %r" % os.path.basename(path)
    with zipfile.ZipFile(path) as z:
        names = sorted(n for n in z.namelist() if not n.endswith("/"))
        want = sorted(top + n for n in ("eolmend.exe", "zeroscan.exe", "eolmend.html", "zeroscan.html",
                                        "README.txt"))
        assert names == want, "zip holds %r" % names
        for tool in ("eolmend", "zeroscan"):
            assert z.read(top + tool + ".exe")[:2] == b"MZ", "%s.exe is no Windows program" % tool
            page = z.read(top + tool + ".html").decode("ascii", "replace")
            for section in ("SYNOPSIS", "EXIT STATUS", "NOTES"):
                assert section in page, "%s.html lacks %s" % (tool, section)
        readme = z.read(top + "README.txt")
        assert readme.count(b"\n") == readme.count(b"\r\n") > 0, "README.txt needs CR LF line ends"
        assert version.encode() in readme and b"@" not in readme, "README.txt version not filled in"


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--cpack", required=True)
    parser.add_argument("--config", required=True, help="CPackConfig.cmake of the build")
    parser.add_argument("--version", required=True, help="the project version")
    args = parser.parse_args()
    scratch = tempfile.mkdtemp(prefix="package-zip-")
    try:
        check_zip(make_package(args, scratch), args.version)
    except AssertionError as e:
        print("FAIL: %s" % e)
        sys.exit(1)
    finally:
        shutil.rmtree(scratch, ignore_errors=True)
    print("package zip: contents as expected")


if __name__ == "__main__":
    main()
