"""Black-box tests of the command line both tools share: --help, -h and
--version alone, the same words as paths beside other arguments, the usage
error, and help that cannot be written. The documents' tables are checked
against the tools in test_documents.py."""

import os
import re
import subprocess

from harness import Scratch, parse_tools, read_file, run_checks, write_file

HERE = os.path.dirname(os.path.abspath(__file__))

# Single arguments that look like options but are not: each is a usage error.
NOT_OPTIONS = ["--HELP", "-help", "--hel", "-H", "--version=1", "-v", "--", "-"]

GOOD_REPORT = b"0 parser errors\n0 parser warnings\nsummary\n0 conformance checker errors\n"


def project_version():
    with open(os.path.join(HERE, "..", "..", "CMakeLists.txt")) as f:
        return re.search(r"project\([^)]*\bVERSION\s+([0-9.]+)", f.read()).group(1)


def text_lines(tool, data):
    """Stdout as lines; under the Windows runtime every LF must come as CR LF."""
    if tool.platform == "windows":
        assert data.count(b"\n") == data.count(b"\r\n"), "stdout has a bare LF: %r" % data
        data = data.replace(b"\r\n", b"\n")
    return data.decode("ascii").split("\n")


def one_message(err, prefix):
    lines = err.decode("utf-8", "replace").splitlines()
    assert len(lines) == 1 and lines[0].startswith(prefix) and len(lines[0]) > len(prefix), \
        "stderr %r, want one line %r..." % (err, prefix)


def run_alone(tool, arg):
    with Scratch() as d:
        return tool.run([arg], d)


def help_lines(tool):
    status, out, err = run_alone(tool, "--help")
    assert (status, err) == (0, b""), "status %d stderr %r" % (status, err)
    return text_lines(tool, out)


def option_checks(name, tool, version):
    def help_alone():
        # Windows users type /?; elsewhere it is a usage error like other near options.
        for arg in ("--help", "-h") + (("/?",) if tool.platform == "windows" else ()):
            status, out, err = run_alone(tool, arg)
            assert (status, err) == (0, b""), "%s: status %d stderr %r" % (arg, status, err)
            lines = text_lines(tool, out)
            assert lines[0].startswith("Usage: %s " % name), "%s: first line %r" % (arg, lines[0])
            assert "Exit status:" in lines, "%s: no exit statuses" % arg
            for code in "012":
                assert any(l.startswith("  %s  " % code) for l in lines), "%s: exit %s missing" % (arg, code)
            assert all(len(l) <= 80 for l in lines), "%s: a line is wider than 80" % arg

    def help_lists_the_options():
        # The usage line lists every option this platform takes, /? on
        # Windows, and no other; each one listed works alone.
        lines = help_lines(tool)
        want = ["--help", "-h"] + (["/?"] if tool.platform == "windows" else []) + ["--version"]
        listed = lines[1].split(None, 1)
        assert listed[0] == name and listed[1].split(" | ") == want, "usage line %r, want %r" % (lines[1], want)
        help_text = "\n".join(lines)
        for arg in want:
            status, out, err = run_alone(tool, arg)
            assert (status, err) == (0, b""), "%s: status %d stderr %r" % (arg, status, err)
            want_text = "%s %s\n" % (name, version) if arg == "--version" else help_text
            assert "\n".join(text_lines(tool, out)) == want_text, "%s: stdout %r" % (arg, out[:80])

    def version_alone():
        status, out, err = run_alone(tool, "--version")
        assert (status, err) == (0, b""), "status %d stderr %r" % (status, err)
        assert text_lines(tool, out) == ["%s %s" % (name, version), ""], "stdout %r" % out

    def not_options():
        for arg in NOT_OPTIONS + (["/?"] if tool.platform == "linux" else ["/h", "-?"]):
            status, out, err = run_alone(tool, arg)
            assert (status, out) == (2, b""), "%r: status %d stdout %r" % (arg, status, out)
            one_message(err, "%s: usage: " % name)
            assert b"--help" in err, "%r: usage does not point to --help: %r" % (arg, err)

    return [
        ("--help and -h alone print help", help_alone),
        ("the help lists the options that work alone", help_lists_the_options),
        ("--version alone prints name and version", version_alone),
        ("near options alone are usage errors", not_options),
    ]


def eolmend_path_checks(tool):
    def missing_option_named_input():
        for args in (["--help", "out.txt"], ["--version", "-h"]):
            with Scratch() as d:
                status, out, err = tool.run(args, d)
                assert (status, out) == (1, b""), "%r: status %d stdout %r" % (args, status, out)
                one_message(err, "eolmend: %s: " % args[0])
                assert os.listdir(d) == [], "%r: files made: %r" % (args, os.listdir(d))

    def option_named_files_copied():
        for args in (["--version", "--help"], ["-h", "out.txt"]):
            with Scratch() as d:
                write_file(d, args[0], b"a\r\r\n")
                status, out, err = tool.run(args, d)
                assert (status, out, err) == (0, b"", b""), "%r: status %d stderr %r" % (args, status, err)
                assert read_file(d, args[1]) == (b"a\r\n"), "%r: output %r" % (args, read_file(d, args[1]))

    return [
        ("eolmend: options beside another argument are paths (missing)", missing_option_named_input),
        ("eolmend: options beside another argument are paths (copied)", option_named_files_copied),
    ]


def zeroscan_path_checks(tool):
    def option_named_report():
        with Scratch() as d:
            write_file(d, "--help", GOOD_REPORT)
            write_file(d, "report.txt", GOOD_REPORT)
            for args, verdict in ((["--help", "3"], 0), (["--version", "1"], 1), (["-h", "--help"], 1),
                                  (["report.txt", "--version"], 0)):
                assert tool.run(args, d) == (verdict, b"", b""), "%r: want %d, silent" % (args, verdict)

    return [("zeroscan: options beside another argument are paths", option_named_report)]


def stdout_failure_checks(name, tool):
    """Help or version that cannot be written is a failure with one message."""

    def run_raw(args, **kwargs):
        with Scratch() as d:
            proc = subprocess.run(tool.emulator + [tool.path] + args, cwd=d, stdin=subprocess.DEVNULL,
                                  stderr=subprocess.PIPE, timeout=60, **kwargs)
        return proc.returncode, proc.stderr

    def full_device():
        for arg in ("--help", "--version"):
            with open("/dev/full", "wb") as full:
                status, err = run_raw([arg], stdout=full)
            assert status == 1, "%s > /dev/full: status %d" % (arg, status)
            one_message(err, "%s: standard output: " % name)

    def closed_stdout():
        for arg in ("--help", "-h", "--version"):
            with Scratch() as d:
                command = ["sh", "-c", 'exec "$@" >&-', "sh"] + tool.emulator + [tool.path, arg]
                proc = subprocess.run(command, cwd=d, stdin=subprocess.DEVNULL, stderr=subprocess.PIPE,
                                      timeout=60)
            assert proc.returncode == 1, "%s >&-: status %d" % (arg, proc.returncode)
            one_message(proc.stderr, "%s: standard output: " % name)

    return [
        ("help and version to a full disk", full_device),
        ("help and version with stdout closed", closed_stdout),
    ]


def main():
    tools, only = parse_tools()
    version = project_version()
    checks = []
    for name in ("eolmend", "zeroscan"):
        tool = tools[name]
        checks += [("%s: %s" % (name, n), c) for n, c in option_checks(name, tool, version)]
        if tool.platform == "linux":
            checks += [("%s: %s" % (name, n), c) for n, c in stdout_failure_checks(name, tool)]
    checks += eolmend_path_checks(tools["eolmend"]) + zeroscan_path_checks(tools["zeroscan"])
    run_checks(checks, only)


if __name__ == "__main__":
    main()
