"""Makes the Windows .zip with cpack in a scratch folder and checks what it
holds: the two programs, stripped, the manual pages as HTML, a README and the
licence with CR LF line ends, in one folder named for the package; and the
SHA256SUMS beside it."""

import argparse
import os
import shutil
import struct
import sys
import tempfile
import zipfile

from packages import check_sums, make_package


def pe_sections_and_symbols(exe):
    """The section names of a PE file and the size of its COFF symbol table."""
    assert exe[:2] == b"MZ", "no Windows program"
    pe = struct.unpack_from("<I", exe, 0x3C)[0]
    assert exe[pe:pe + 4] == b"PE\0\0", "no PE header"
    sections, symbol_table, symbols, optional_size = struct.unpack_from("<HxxxxIIH", exe, pe + 6)
    table = pe + 24 + optional_size
    names = [exe[table + 40 * i:table + 40 * i + 8].rstrip(b"\0").decode("ascii", "replace")
             for i in range(sections)]
    return names, symbol_table, symbols


def check_zip(path, version, license):
    top = "eolmend-zeroscan-%s-win64/" % version
    assert os.path.basename(path) == top[:-1] + ".zip", "package named %r" % os.path.basename(path)
    with zipfile.ZipFile(path) as z:
        names = sorted(n for n in z.namelist() if not n.endswith("/"))
        want = sorted(top + n for n in ("eolmend.exe", "zeroscan.exe", "eolmend.html", "zeroscan.html",
                                        "README.txt", "LICENSE.txt"))
        assert names == want, "zip holds %r" % names
        for tool in ("eolmend", "zeroscan"):
            sections, symbol_table, symbols = pe_sections_and_symbols(z.read(top + tool + ".exe"))
            # A "/4"-style name points into the string table that only
            # debugging sections need.
            debug = [s for s in sections if s.startswith((".debug", "/"))]
            assert not debug and symbol_table == symbols == 0, \
                "%s.exe is not stripped: sections %r, %d symbols" % (tool, sections, symbols)
            page = z.read(top + tool + ".html").decode("ascii", "replace")
            for section in ("SYNOPSIS", "EXIT STATUS", "NOTES"):
                assert section in page, "%s.html lacks %s" % (tool, section)
            # The synopsis names /? as --help does on Windows.
            synopsis = page[page.index('name="SYNOPSIS"'):page.index('name="DESCRIPTION"')]
            assert "/?" in synopsis, "%s.html: the synopsis lacks /?" % tool
        readme = z.read(top + "README.txt")
        assert readme.count(b"\n") == readme.count(b"\r\n") > 0, "README.txt needs CR LF line ends"
        assert version.encode() in readme and b"@" not in readme, "README.txt version not filled in"
        with open(license, "rb") as f:
            want_license = f.read().replace(b"\n", b"\r\n")
        assert z.read(top + "LICENSE.txt") == want_license, "LICENSE.txt is not LICENSE with CR LF line ends"


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--cpack", required=True)
    parser.add_argument("--config", required=True, help="CPackConfig.cmake of the build")
    parser.add_argument("--version", required=True, help="the project version")
    parser.add_argument("--license", required=True, help="the LICENSE file")
    args = parser.parse_args()
    scratch = tempfile.mkdtemp(prefix="package-zip-")
    try:
        package = make_package(args.cpack, args.config, "ZIP", scratch)
        check_sums(package)
        check_zip(package, args.version, args.license)
    except AssertionError as e:
        print("FAIL: %s" % e)
        sys.exit(1)
    finally:
        shutil.rmtree(scratch, ignore_errors=True)
    print("package zip: contents and checksum as expected")


if __name__ == "__main__":
    main()
