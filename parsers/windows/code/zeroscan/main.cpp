// zeroscan REPORT LEVEL: answers through the exit status alone whether a
// parser report counts zero parser errors, zero parser warnings and zero
// conformance checker errors. Exit status: 0 pass, 1 fail, 2 usage.
#include "scan.h"

#include <cstdio>

#ifdef __MINGW32__
// Paths are opened as typed: the runtime must not expand * and ?.
extern "C" {
int _dowildcard = 0;
}
#endif

namespace {

int usage()
{
    std::fputs("zeroscan: usage: zeroscan REPORT LEVEL (see zeroscan --help)\n", stderr);
    return 2;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 3)
        return usage();
    std::FILE *report = std::fopen(argv[1], "r");
    if (report == nullptr)
        return VERDICT_FAIL;
    static char buf[SCAN_BUFFER_SIZE];
    int verdict = scan_report(report, argv[2], buf, sizeof buf);
    std::fclose(report);
    return verdict;
}
