"""The CI problem matcher of examples/in-a-test-suite/ against the lines the
tools print: each FILE:LINE: line of a fail or of a file that would change
is matched with its file and line, and a pass is not taken for a problem."""

import json
import os
import re

from harness import Scratch, parse_tools, run_checks, write_file

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")
MATCHER = os.path.join(ROOT, "examples", "in-a-test-suite", "problem-matcher.json")


def matcher():
    with open(MATCHER, encoding="utf-8") as f:
        pattern = json.load(f)["problemMatcher"][0]["pattern"]
    assert len(pattern) == 1, "%s: want one pattern, not %d" % (MATCHER, len(pattern))
    return re.compile(pattern[0]["regexp"]), pattern[0]


def lines_of(out):
    return out.decode("utf-8").replace("\r\n", "\n").splitlines()


def matches_check(tools):
    def check():
        regexp, fields = matcher()
        # (tool, arguments, files, the file and line a problem names; None
        # for a line that is no problem)
        runs = [
            ("zeroscan", ["r.txt", "2"], {"r.txt": b"head\n0 parser errors\n1 parser warnings\n"}, ("r.txt", 3)),
            ("zeroscan", ["dir with space/r:x.txt", "1"], {"dir with space/r:x.txt": b"x\n"},
             ("dir with space/r:x.txt", 1)),
            # The report's own text may hold FILE:LINE: too; the first one is the tool's.
            ("zeroscan", ["r.txt", "2"], {"r.txt": b"0 parser errors\na.c:7: warning\n"}, ("r.txt", 2)),
            ("zeroscan", ["missing.txt", "3"], {}, ("missing.txt", 1)),
            ("zeroscan", ["r.txt", "3"], {"r.txt": b"0 parser errors\n0 parser warnings\n-\n0 conformance"
                                                   b" checker errors\n"}, None),
            ("eolmend", ["a.txt", "b.txt"], {"a.txt": b"x\r\r\n", "b.txt": b"y\r\r\n"}, ("a.txt", 1)),
        ]
        for name, args, files, want in runs:
            tool = tools[name]
            if tool.platform == "windows" and any(":" in f for f in files):
                continue
            with Scratch() as d:
                for file_name, data in files.items():
                    os.makedirs(os.path.dirname(os.path.join(d, file_name)), exist_ok=True)
                    write_file(d, file_name, data)
                extra = ["--check", "--explain"] if name == "eolmend" else ["--explain"]
                status, out, err = tool.run(extra + args, d)
            lines = lines_of(out)
            assert lines and err == b"", "%s %r: stdout %r stderr %r" % (name, args, out, err)
            m = regexp.match(lines[0])
            if want is None:
                assert m is None, "a pass is matched: %r" % lines[0]
                continue
            assert m, "%r is not matched" % lines[0]
            got = (m.group(fields["file"]), int(m.group(fields["line"])))
            assert got == want and m.group(fields["message"]), "%r: file and line %r, want %r" % (lines[0], got, want)
    return check


def main():
    tools, only = parse_tools()
    run_checks([("the problem matcher reads the tools' lines", matches_check(tools))], only)


if __name__ == "__main__":
    main()
