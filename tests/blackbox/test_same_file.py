"""Black-box checks of eolmend's refusal to write over its own input: an
OUTPUT that is the same file as INPUT, whatever reaches it (another
spelling, a hard or symbolic link, a path over 260 characters on Windows,
/dev/stdout appending to the input, one FIFO named twice), is refused with
"OUTPUT: is the same file as INPUT" and the input keeps its bytes; an
identity that cannot be read counts as the same file; two names of one
device are no such case. Natively and under Wine, each case on the
platforms where its mechanism exists."""

import os
import shutil
import subprocess

from harness import Scratch, parse_tools, read_file, run_checks, write_file

LIMIT = 30  # seconds a run may take: a tool that reads back its own output never ends
LONG = "./" * 150 + "in.txt"  # 150 steps of ./ lead back to the input


def sub_folder(d):
    os.mkdir(os.path.join(d, "sub"))


def hard_link(d):
    os.link(os.path.join(d, "in.txt"), os.path.join(d, "link.txt"))


def symlink(d):
    os.symlink("in.txt", os.path.join(d, "sym.txt"))


# (what, platform: "linux", "windows" or None for both, INPUT, OUTPUT, what
# else the folder needs, message without "eolmend: " and the line end).
# Every run has INPUT holding a line to mend and an empty folder named
# folder beside it; the input must come out as it went in.
ROWS = [
    ("by its own name", None, "in.txt", "in.txt", None, "in.txt: is the same file as in.txt"),
    ("by ./", None, "in.txt", "./in.txt", None, "./in.txt: is the same file as in.txt"),
    ("by another spelling", None, "in.txt", "sub/../in.txt", sub_folder,
     "sub/../in.txt: is the same file as in.txt"),
    ("by a hard link", None, "in.txt", "link.txt", hard_link, "link.txt: is the same file as in.txt"),
    ("by a symbolic link", None, "in.txt", "sym.txt", symlink, "sym.txt: is the same file as in.txt"),
    ("by a long path", "linux", "in.txt", LONG, None, LONG + ": is the same file as in.txt"),
    ("by a long path", "windows", "in.txt", LONG.replace("/", "\\"), None,
     LONG.replace("/", "\\") + ": is the same file as in.txt"),
    ("by other case", "windows", "in.txt", "IN.TXT", None, "IN.TXT: is the same file as in.txt"),
    ("by backslashes", "windows", "in.txt", "sub\\..\\in.txt", sub_folder,
     "sub\\..\\in.txt: is the same file as in.txt"),
    ("by backslashes through a folder", "windows", "in.txt", "folder\\..\\in.txt", None,
     "folder\\..\\in.txt: is the same file as in.txt"),
    # Windows drops the dots and spaces that end a name.
    ("by trailing dots and spaces", "windows", "in.txt", "in.txt. .", None,
     "in.txt. .: is the same file as in.txt"),
    # Linux names may hold any byte but / and NUL: the refusal names such a
    # file safely.
    ("by a name holding a newline", "linux", "in\nput.txt", "in\nput.txt", None,
     "in\\nput.txt: is the same file as in\\nput.txt"),
]


def checks_for(tool):
    windows = tool.platform == "windows"
    end = b"\r\n" if windows else b"\n"
    null_device = "NUL" if windows else "/dev/null"

    def refused(input_name, output_name, prepare, message):
        def check():
            with Scratch() as d:
                write_file(d, input_name, b"a\r\r\n")
                os.mkdir(os.path.join(d, "folder"))
                if prepare:
                    prepare(d)
                status, out, err = tool.run([input_name, output_name], d)
                want = ("eolmend: %s" % message).encode() + end
                assert (status, out, err) == (1, b"", want), "status %d stderr %r, want 1 %r" % (
                    status, err[:200], want[:200])
                assert read_file(d, input_name) == b"a\r\r\n", "the input was changed"
        return check

    def devices_never_same_file():
        with Scratch() as d:
            status, out, err = tool.run([null_device, null_device], d)
            assert (status, out, err) == (0, b"", b""), "status %d stderr %r" % (status, err)

    def one_fifo_held_open():
        # A read-write end of our own keeps the FIFO open, so the tool never
        # sees its end, and holds a line for it to read back.
        for output in ("p", "link"):
            with Scratch() as d:
                os.mkfifo(os.path.join(d, "p"))
                os.symlink("p", os.path.join(d, "link"))
                held = os.open(os.path.join(d, "p"), os.O_RDWR | os.O_NONBLOCK)
                try:
                    os.write(held, b"a\r\r\n")
                    status, out, err = tool.run(["p", output], d, limit=LIMIT)
                finally:
                    os.close(held)
                want = ("eolmend: %s: is the same file as p" % output).encode() + end
                assert (status, err) == (1, want), "%s: status %d stderr %r" % (output, status, err)

    def one_fifo_written_after_the_start():
        # eolmend p p would read back what it writes, for ever.
        with Scratch() as d:
            fifo = os.path.join(d, "p")
            os.mkfifo(fifo)
            proc = subprocess.Popen(tool.emulator + [tool.path, "p", "p"], cwd=d, stdin=subprocess.DEVNULL,
                                    stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
            writer = os.open(fifo, os.O_WRONLY)
            try:
                os.write(writer, b"a\r\r\n")
                status = proc.wait(timeout=20)
                err = proc.stderr.read()
            finally:
                os.close(writer)
                proc.kill()
                proc.wait()
            assert (status, err) == (1, b"eolmend: p: is the same file as p\n"), (status, err)

    def through_stdout_appending():
        # eolmend f.txt /dev/stdout >> f.txt would read its own output forever.
        with Scratch() as d:
            write_file(d, "f.txt", b"a\r\r\n")
            with open(os.path.join(d, "f.txt"), "ab") as out:
                status, _, err = tool.run(["f.txt", "/dev/stdout"], d, stdout=out, limit=LIMIT)
            assert (status, err) == (1, b"eolmend: /dev/stdout: is the same file as f.txt\n"), (status, err)
            assert read_file(d, "f.txt") == b"a\r\r\n"

    def identity_unreadable_refuses():
        # A file system that fails fstat: every check that guards the output
        # counts as failed, and nothing is emptied. Each identity read in
        # turn is made to fail.
        traced = ["strace", "-f", "-o", "/dev/null"]
        env = dict(os.environ, ASAN_OPTIONS=os.environ.get("ASAN_OPTIONS", "") + ":detect_leaks=0")
        for when in range(1, 6):
            for args, guarded in ((["f.txt", "f.txt"], "f.txt"), (["in.txt", "out.txt"], "out.txt")):
                with Scratch() as d:
                    write_file(d, "f.txt", b"a\r\r\n" * 1000)
                    write_file(d, "in.txt", b"b\r\r\n")
                    write_file(d, "out.txt", b"precious\n")
                    inject = "inject=fstat,newfstatat,statx:error=EIO:when=%d" % when
                    proc = subprocess.run(traced + ["-P", guarded, "-e", inject, tool.path] + args, cwd=d,
                                          env=env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                          stderr=subprocess.PIPE, timeout=60)
                    err = proc.stderr.decode(errors="replace").splitlines()
                    err = [l for l in err if not l.startswith("strace: ")]
                    what = "%r, failure %d" % (args, when)
                    if guarded == "f.txt":
                        assert proc.returncode == 1 and len(err) == 1, "%s: %d %r" % (what, proc.returncode, err)
                        assert read_file(d, "f.txt") == b"a\r\r\n" * 1000, "%s: f.txt changed" % what
                    elif proc.returncode == 1:
                        assert err == ["eolmend: out.txt: Input/output error"], "%s: %r" % (what, err)
                        assert read_file(d, "out.txt") == b"precious\n", "%s: out.txt changed" % what
                    else:
                        assert (proc.returncode, err) == (0, []), "%s: %d %r" % (what, proc.returncode, err)
                        assert read_file(d, "out.txt") == b"b\r\n", what

    checks = [("refused " + what, refused(input_name, output_name, prepare, message))
              for what, platform, input_name, output_name, prepare, message in ROWS
              if platform in (None, tool.platform)]
    checks += [
        ("devices are never the same file", devices_never_same_file),
        # Under Wine a Linux FIFO opens as a Windows pipe handle.
        ("refused: one FIFO held open, by its name and a symbolic link", one_fifo_held_open),
    ]
    # Descriptor names and FIFOs written from here are POSIX matters.
    if not windows:
        checks += [
            ("refused: one FIFO written after the start", one_fifo_written_after_the_start),
            ("refused through /dev/stdout appending to the input", through_stdout_appending),
        ]
        if tool.emulator:
            print("skipped: the check under strace (it would trace the emulator)")
        elif not shutil.which("strace"):
            print("SKIPPED CHECK: strace: a file system that fails fstat")
        else:
            checks.append(("a file system that fails fstat refuses", identity_unreadable_refuses))
    return checks


def main():
    tools, only = parse_tools()
    run_checks(checks_for(tools["eolmend"]), only)


if __name__ == "__main__":
    main()
