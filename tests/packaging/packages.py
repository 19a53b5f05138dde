"""Helpers of the package tests: make a package with cpack into a folder of
its own, check the SHA256SUMS file cpack writes beside it, and name the
examples the .deb and an install carry."""

import glob
import hashlib
import os
import shutil
import subprocess


def make_package(cpack, config, generator, out, env=None):
    """Runs cpack for the build whose CPackConfig.cmake is config, with out as
    the output folder, whatever folder the build names for its packages;
    returns the path of the one package it made."""
    subprocess.run([cpack, "--config", config, "-G", generator, "-B", out,
                    "-D", "CPACK_OUTPUT_FILE_PREFIX=" + out], check=True,
                   stdout=subprocess.DEVNULL, timeout=600, env=env)
    suffix = {"DEB": ".deb", "ZIP": ".zip"}[generator]
    made = glob.glob(os.path.join(out, "*" + suffix))
    assert len(made) == 1, "cpack made %r" % made
    return made[0]


def sha256(path):
    with open(path, "rb") as f:
        return hashlib.sha256(f.read()).hexdigest()


def check_sums(package, others=()):
    """SHA256SUMS beside the package lists it with its hash, in the form
    `sha256sum -c` reads, and besides it only the files named in others."""
    folder, name = os.path.split(package)
    sums = os.path.join(folder, "SHA256SUMS")
    assert os.path.exists(sums), "no SHA256SUMS beside %s" % name
    with open(sums, "rb") as f:
        text = f.read()
    want = "".join("%s  %s\n" % (sha256(os.path.join(folder, n)), n) for n in sorted([name, *others])).encode()
    assert text == want, "SHA256SUMS holds %r, want %r" % (text, want)
    if shutil.which("sha256sum"):
        subprocess.run(["sha256sum", "--check", "--strict", "--quiet", "SHA256SUMS"], cwd=folder, check=True,
                       timeout=60)


# The sample files of examples/ that go into the documents' examples folder,
# beside all of examples/in-a-test-suite/.
SAMPLES = ["written-twice.txt", "report-clean.txt", "report-warnings.txt"]


def example_files(examples):
    """{path under the documents' folder: its source file} for every example
    the .deb and an install carry, from the source folder examples: git's
    files (.gitattributes) stay out."""
    files = {"examples/" + name: os.path.join(examples, name) for name in SAMPLES}
    suite = os.path.join(examples, "in-a-test-suite")
    for folder, _, names in os.walk(suite):
        for name in names:
            if name.startswith(".git"):
                continue
            path = os.path.join(folder, name)
            files["examples/" + os.path.relpath(path, examples).replace(os.sep, "/")] = path
    return files
