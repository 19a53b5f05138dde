// zeroscan REPORT LEVEL: answers through the exit status alone whether a
// parser report counts zero parser errors, zero parser warnings and zero
// conformance checker errors. Exit status: 0 pass, 1 fail, 2 usage.
#include "entry.h"
#include "files.h"
#include "message.h"
#include "scan.h"
#include "version.h"

#include <cstring>

namespace {

const char HELP_TEXT[] =
    "Usage: zeroscan REPORT LEVEL\n"
    "       zeroscan --help | -h | --version\n"
    "\n"
    "Reads the report that a parser and its conformance checker wrote and answers,\n"
    "through the exit status alone, whether it counts zero parser errors, zero\n"
    "parser warnings and zero conformance checker errors. The check prints nothing.\n"
    "\n"
    "The first line that begins with \"0 parser errors\" is looked for; the first\n"
    "character of LEVEL says which lines must begin with what, from there on:\n"
    "\n"
    "  first character of LEVEL   lines required, in this order\n"
    "  1                          0 parser errors\n"
    "  2                          0 parser errors\n"
    "                             0 parser warnings (the very next line)\n"
    "  anything else, or empty    0 parser errors\n"
    "                             0 parser warnings (the very next line)\n"
    "                             one line of any content\n"
    "                             0 conformance checker errors\n"
    "\n"
    "Each line is compared from its first character, case-sensitive, over the\n"
    "literal's own length; what follows on the line does not matter. A line counts\n"
    "as one line whatever its length. Only the first \"0 parser errors\" line\n"
    "counts.\n"
    "\n"
    "A report that starts with a byte-order mark is read in its encoding: UTF-8,\n"
    "UTF-16LE (as Windows PowerShell 5.1 writes it) or UTF-16BE; any other report\n"
    "byte for byte. Read byte for byte, UTF-8 included, it goes through the C\n"
    "library's text mode: on Windows a Ctrl-Z byte (0x1A) ends it. A UTF-16\n"
    "report is read untranslated, one character per code unit.\n"
    "\n"
    "REPORT is opened as typed, with no wildcard expansion. On Linux and other\n"
    "POSIX systems /dev/stdin and /dev/fd/N are the inherited descriptors, read\n"
    "where they stand; from a pipe, socket or terminal the verdict comes as soon\n"
    "as the lines that decide it have arrived. Further arguments are ignored.\n"
    "\n"
    "Exit status:\n"
    "  0  pass\n"
    "  1  fail, also when the report cannot be opened or read\n"
    "  2  fewer than two arguments\n";

const char VERSION_TEXT[] = "zeroscan " TOOL_VERSION "\n";

int usage()
{
    message_start("zeroscan");
    message_text("usage: zeroscan REPORT LEVEL (see zeroscan --help)");
    message_send();
    return 2;
}

} // namespace

int tool_main(int argc, char **argv)
{
    // --help and --version are options only when alone: beside another
    // argument they are paths.
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0))
        return print_text("zeroscan", HELP_TEXT);
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0)
        return print_text("zeroscan", VERSION_TEXT);
    if (argc < 3)
        return usage();
    // A report that cannot be opened fails, silently, like one that fails
    // the check.
    int report = -1;
    if (open_input(argv[1], &report) != 0)
        return VERDICT_FAIL;
    static char buf[SCAN_BUFFER_SIZE];
    int verdict = scan_report(report, argv[2], buf, sizeof buf);
    close_file(report);
    return verdict;
}
