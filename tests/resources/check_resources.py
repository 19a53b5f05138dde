"""Reads the resources back from a built .exe and checks what Windows reads
from them: the version information that Explorer's Details tab and inventory
tools show, and the application manifest the loader applies at start-up.

windres copies the resources out of the .exe into a .res file, whose records
and version tree are read here as Windows lays them out.
"""

import argparse
import os
import struct
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "blackbox"))
from harness import run_checks  # noqa: E402

RT_VERSION = 16
RT_MANIFEST = 24
CREATEPROCESS_MANIFEST_RESOURCE_ID = 1
VS_FIXEDFILEINFO_SIGNATURE = 0xFEEF04BD
VFT_APP = 1

ASM_V1 = "{urn:schemas-microsoft-com:asm.v1}"
ASM_V3 = "{urn:schemas-microsoft-com:asm.v3}"
COMPAT_V1 = "{urn:schemas-microsoft-com:compatibility.v1}"
WS_2016 = "{http://schemas.microsoft.com/SMI/2016/WindowsSettings}"
WS_2019 = "{http://schemas.microsoft.com/SMI/2019/WindowsSettings}"

SUPPORTED_OS = {
    "{e2011457-1546-43c5-a5fe-008deee3d3f0}": "Windows Vista",
    "{35138b9a-5d96-4fbd-8e2d-a2440225f93a}": "Windows 7",
    "{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}": "Windows 8",
    "{1f676c76-80e1-4239-95bb-83d0f6d0da78}": "Windows 8.1",
    "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}": "Windows 10 and 11",
}


def align4(n):
    return (n + 3) & ~3


def res_id(data, off):
    """A type or name in a .res header: an ordinal or a UTF-16 string."""
    if data[off:off + 2] == b"\xff\xff":
        return struct.unpack_from("<H", data, off + 2)[0], off + 4
    end = off
    while data[end:end + 2] != b"\0\0":
        end += 2
    return data[off:end].decode("utf-16-le"), end + 2


def read_res(path):
    """The resources of a .res file as a list of (type, name, data)."""
    with open(path, "rb") as f:
        data = f.read()
    resources = []
    off = 0
    while off + 8 <= len(data):
        size, header_size = struct.unpack_from("<II", data, off)
        rtype, after = res_id(data, off + 8)
        name, _ = res_id(data, after)
        if header_size != 32 or rtype != 0:  # the first, empty record only marks a .res file
            resources.append((rtype, name, data[off + header_size:off + header_size + size]))
        off = align4(off + header_size + size)
    return resources


def version_node(data, off=0):
    """One node of a VS_VERSIONINFO tree: (key, value bytes, children)."""
    length, value_length, text = struct.unpack_from("<HHH", data, off)
    assert length > 6, "version node of %d bytes at %d" % (length, off)
    end = off + length
    key_end = off + 6
    while data[key_end:key_end + 2] != b"\0\0":
        key_end += 2
    key = data[off + 6:key_end].decode("utf-16-le")
    value_start = align4(key_end + 2)
    # A text value's length counts UTF-16 units, a binary one's bytes.
    value_end = min(value_start + value_length * (2 if text else 1), end)
    children = []
    child = align4(value_end)
    while child < end:
        children.append(version_node(data, child))
        child = align4(child + struct.unpack_from("<H", data, child)[0])
    return key, data[value_start:value_end], children


def four_numbers(version):
    numbers = [int(n) for n in version.split(".")]
    return tuple(numbers + [0] * (4 - len(numbers)))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--windres", required=True)
    parser.add_argument("--exe", required=True)
    parser.add_argument("--version", required=True, help="the CMake project version")
    parser.add_argument("--description", required=True, help="the FileDescription the tool should carry")
    args = parser.parse_args()

    file_name = os.path.basename(args.exe)
    numbers = four_numbers(args.version)
    dotted = ".".join(str(n) for n in numbers)

    with tempfile.TemporaryDirectory() as d:
        res = os.path.join(d, "resources.res")
        subprocess.run([args.windres, "-i", args.exe, "-O", "res", "-o", res], check=True)
        resources = read_res(res)

    def only(rtype, what):
        found = [r for r in resources if r[0] == rtype]
        assert len(found) == 1, "%d %s resources" % (len(found), what)
        return found[0]

    def version_info():
        _, _, data = only(RT_VERSION, "version")
        key, fixed, children = version_node(data)
        assert key == "VS_VERSION_INFO", "root key %r" % key
        return fixed, {k: c for k, _, c in children}

    def fixed_file_info():
        fixed, _ = version_info()
        fields = struct.unpack_from("<13I", fixed)
        assert fields[0] == VS_FIXEDFILEINFO_SIGNATURE, "signature %#x" % fields[0]
        file_version = (fields[2] >> 16, fields[2] & 0xFFFF, fields[3] >> 16, fields[3] & 0xFFFF)
        product_version = (fields[4] >> 16, fields[4] & 0xFFFF, fields[5] >> 16, fields[5] & 0xFFFF)
        assert file_version == numbers, "FILEVERSION %r, want %r" % (file_version, numbers)
        assert product_version == numbers, "PRODUCTVERSION %r, want %r" % (product_version, numbers)
        assert fields[9] == VFT_APP, "FILETYPE %#x, want an application" % fields[9]

    def string_table():
        """The one string table and the translation that names it."""
        _, blocks = version_info()
        tables = blocks["StringFileInfo"]
        assert len(tables) == 1, "%d string tables" % len(tables)
        key, _, strings = tables[0]
        translation = next(v for k, v, _ in blocks["VarFileInfo"] if k == "Translation")
        language, codepage = struct.unpack("<HH", translation)
        assert key.lower() == "%04x%04x" % (language, codepage), \
            "table %r, translation %#x/%d: Explorer would find no strings" % (key, language, codepage)
        return {k: v.decode("utf-16-le").rstrip("\0") for k, v, _ in strings}

    def strings_checked():
        strings = string_table()
        want = {
            "FileVersion": dotted,
            "ProductVersion": dotted,
            "OriginalFilename": file_name,
            "InternalName": os.path.splitext(file_name)[0],
            "FileDescription": args.description,
        }
        for key, value in want.items():
            assert strings.get(key) == value, "%s %r, want %r" % (key, strings.get(key), value)
        for key in ("ProductName", "CompanyName", "LegalCopyright"):
            assert strings.get(key), "no %s" % key

    def manifest():
        _, name, data = only(RT_MANIFEST, "manifest")
        assert name == CREATEPROCESS_MANIFEST_RESOURCE_ID, "manifest named %r: the loader reads only 1" % name
        return ET.fromstring(data)

    def runs_as_invoker():
        levels = [e.get("level") for e in manifest().iter(ASM_V3 + "requestedExecutionLevel")]
        assert levels == ["asInvoker"], "execution levels %r" % levels

    def supported_os():
        ids = [e.get("Id") for e in manifest().iter(COMPAT_V1 + "supportedOS")]
        missing = [SUPPORTED_OS[i] for i in SUPPORTED_OS if i not in ids]
        unknown = [i for i in ids if i not in SUPPORTED_OS]
        assert not missing and not unknown, "missing %r, unknown %r" % (missing, unknown)

    def long_path_aware():
        root = manifest()
        settings = [s for a in root.findall(ASM_V3 + "application") for s in a.findall(ASM_V3 + "windowsSettings")]
        values = [e.text.strip() for s in settings for e in s.findall(WS_2016 + "longPathAware")]
        assert values == ["true"], "longPathAware %r" % values
        # The tools use the wide API; a UTF-8 code page would change what the
        # narrow C runtime calls do with their paths.
        assert not list(root.iter(WS_2019 + "activeCodePage")), "activeCodePage is set"

    checks = [
        ("fixed version numbers", fixed_file_info),
        ("version strings and file names", strings_checked),
        ("manifest runs as invoker", runs_as_invoker),
        ("manifest lists Vista to Windows 11", supported_os),
        ("manifest is long-path aware", long_path_aware),
    ]
    run_checks([("%s: %s" % (file_name, n), c) for n, c in checks])


if __name__ == "__main__":
    main()
