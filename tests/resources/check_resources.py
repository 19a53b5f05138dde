"""Reads the resources back from a built .exe and checks what Windows reads
from them: the version information that Explorer's Details tab and inventory
tools show, and the application manifest the loader applies at start-up.

`windres -i X.exe -O rc` prints the resources of the .exe as a resource
script; the checks read that text.
"""

import argparse
import os
import re
import subprocess
import sys
import xml.etree.ElementTree as ET

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "blackbox"))
from harness import run_checks  # noqa: E402

RT_MANIFEST = 24
CREATEPROCESS_MANIFEST_RESOURCE_ID = 1
VS_VERSION_INFO = 1
VFT_APP = 1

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

# One resource of the script: "NAME TYPE" alone on its line (a comment may
# follow), its lines, and END in the first column (the ENDs of nested blocks
# are indented).
RESOURCE = re.compile(r"^(\S+) (VERSIONINFO|\d+)[ \t]*(?:/\*[^\n]*\*/)?[ \t]*\n(.*?)^END$", re.M | re.S)
STRING = r'L?"(?:[^"]|"")*"'
ESCAPES = {"n": "\n", "r": "\r", "t": "\t", "a": "\a", "b": "\b", "f": "\f", "v": "\v", "\\": "\\", '"': '"'}


def rc_string(literal):
    """The text of a string literal of a resource script: "" is a quote, and
    backslash escapes as in C."""
    body = literal[literal.index('"') + 1:-1].replace('""', '"')

    def escape(m):
        e = m.group(1)
        if e[0] == "x":
            return chr(int(e[1:], 16))
        if e[0] in "01234567":
            return chr(int(e, 8))
        return ESCAPES.get(e, e)

    return re.sub(r"\\(x[0-9a-fA-F]+|[0-7]{1,3}|.)", escape, body)


def number(text):
    return int(text, 0)


def read_resources(windres, exe):
    """The resources of exe as (type, name, body) triples; type is
    "VERSIONINFO" or a number."""
    text = subprocess.run([windres, "-i", exe, "-O", "rc"], check=True, stdout=subprocess.PIPE,
                          timeout=60).stdout.decode("utf-8")
    return [(t if t == "VERSIONINFO" else int(t), n, body) for n, t, body in RESOURCE.findall(text)]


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
    resources = read_resources(args.windres, args.exe)

    def only(rtype, what):
        found = [r for r in resources if r[0] == rtype]
        assert len(found) == 1, "%d %s resources" % (len(found), what)
        return found[0]

    def version_info():
        _, name, body = only("VERSIONINFO", "version")
        assert name in ("VS_VERSION_INFO", str(VS_VERSION_INFO)), "version information named %r" % name
        return body

    def fixed_file_info():
        body = version_info()
        for field in ("FILEVERSION", "PRODUCTVERSION"):
            found = re.search(r"^\s*%s\s+(\d+),\s*(\d+),\s*(\d+),\s*(\d+)\s*$" % field, body, re.M)
            assert found, "no %s" % field
            got = tuple(int(n) for n in found.groups())
            assert got == numbers, "%s %r, want %r" % (field, got, numbers)
        file_type = re.search(r"^\s*FILETYPE\s+(\S+)\s*$", body, re.M)
        assert file_type and number(file_type.group(1)) == VFT_APP, \
            "FILETYPE %s, want an application" % (file_type and file_type.group(1))

    def string_table():
        """The one string table, checked against the translation that names it."""
        body = version_info()
        tables = re.findall(r'^\s*BLOCK "([0-9A-Fa-f]{8})"\s*$', body, re.M)
        assert len(tables) == 1, "%d string tables" % len(tables)
        translation = re.search(r'^\s*VALUE "Translation",\s*(\w+),\s*(\w+)\s*$', body, re.M)
        assert translation, "no Translation"
        language, codepage = (number(n) for n in translation.groups())
        assert tables[0].lower() == "%04x%04x" % (language, codepage), \
            "table %r, translation %#x/%d: Explorer would find no strings" % (tables[0], language, codepage)
        return {k: rc_string(v) for k, v in re.findall(r'^\s*VALUE "(\w+)",\s*(%s)\s*$' % STRING, body, re.M)}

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
        _, name, body = only(RT_MANIFEST, "manifest")
        assert name == str(CREATEPROCESS_MANIFEST_RESOURCE_ID), "manifest named %r: the loader reads only 1" % name
        return ET.fromstring("".join(rc_string(s) for s in re.findall(STRING, body)))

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
