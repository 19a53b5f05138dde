"""Reads the import table of each built .exe with the toolchain's objdump and
checks that it names the C runtime the build was made for, and nothing but
that runtime and KERNEL32.dll: no runtime of the other kind (a
program that imports both keeps two heaps and two descriptor tables), and
no DLL of the compiler (libstdc++, libgcc, winpthread), which a static
program does without, and no ADVAPI32.dll, which eolmend --in-place loads
when it copies a file's security descriptor (linked, it cost every start
3 ms under Wine). The .zip's README.txt must name the same runtime.

`objdump -p X.exe` prints each imported DLL as "DLL Name: NAME".
"""

import argparse
import os
import re
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "blackbox"))
from harness import run_checks  # noqa: E402

# The Universal C Runtime's API sets, as MSVC's programs import them.
UCRT_SET = re.compile(r"^api-ms-win-crt-[a-z]+-l1-1-0\.dll$")
# The one DLL of Windows itself that the programs import.
WINDOWS_DLLS = {"kernel32.dll"}
# What README.txt says of each runtime, and what it must not say.
README_NAMES = {"ucrt": b"ucrtbase.dll", "msvcrt": b"msvcrt.dll"}


def imported_dlls(objdump, exe):
    text = subprocess.run([objdump, "-p", exe], check=True, stdout=subprocess.PIPE, timeout=60).stdout.decode()
    return [name.lower() for name in re.findall(r"^\s*DLL Name: (\S+)\s*$", text, re.M)]


def check_runtime(runtime, dlls):
    assert dlls, "no imports read: objdump's format changed?"
    assert "kernel32.dll" in dlls, "no KERNEL32.dll: %s" % dlls
    others = [d for d in dlls if d not in WINDOWS_DLLS]
    if runtime == "msvcrt":
        assert others == ["msvcrt.dll"], "imports %s, want KERNEL32.dll and msvcrt.dll alone" % dlls
    else:
        assert "msvcrt.dll" not in others, "imports msvcrt.dll beside the Universal C Runtime: %s" % dlls
        stray = [d for d in others if not UCRT_SET.match(d)]
        assert not stray, "imports %s beside the api-ms-win-crt-* sets" % stray
        # Every program starts through the runtime set.
        assert "api-ms-win-crt-runtime-l1-1-0.dll" in others, "no api-ms-win-crt-runtime-l1-1-0.dll: %s" % dlls


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--objdump", required=True)
    parser.add_argument("--runtime", required=True, choices=sorted(README_NAMES))
    parser.add_argument("--readme", help="the .zip's README.txt, as the build configured it")
    parser.add_argument("exe", nargs="+")
    args = parser.parse_args()

    checks = []
    for exe in args.exe:
        checks.append(("%s imports %s" % (os.path.basename(exe), args.runtime),
                       lambda exe=exe: check_runtime(args.runtime, imported_dlls(args.objdump, exe))))

    def readme_names_runtime():
        with open(args.readme, "rb") as f:
            text = f.read()
        for runtime, name in README_NAMES.items():
            if runtime == args.runtime:
                assert name in text, "README.txt does not name %s" % name.decode()
            else:
                assert name not in text, "README.txt names %s, the other runtime" % name.decode()

    if args.readme:
        checks.append(("README.txt names the runtime", readme_names_runtime))
    run_checks(checks)


if __name__ == "__main__":
    main()
