// zeroscan REPORT LEVEL: answers through the exit status alone whether a
// parser report counts zero parser errors, zero parser warnings and zero
// conformance checker errors (with --explain, one line says why). Exit
// status: 0 pass, 1 fail, 2 usage.
#include "cli/message.h"
#include "cli/options.h"
#include "os/system.h"
#include "version.h"
#include "zeroscan/explain.h"
#include "zeroscan/scan.h"

#include <cstring>

namespace {

const char HELP_TEXT[] =
    "Usage: zeroscan [--explain] [--] REPORT LEVEL\n"
    "       zeroscan " TOOL_OPTION_LIST "\n"
    "\n"
    "Answers through the exit status alone whether the report of a parser and its\n"
    "conformance checker counts zero parser errors, zero parser warnings and zero\n"
    "conformance checker errors. It finds the first line that begins with\n"
    "\"0 parser errors\"; the first character of LEVEL says what must follow it:\n"
    "1 nothing, 2 \"0 parser warnings\" on the next line, anything else that line,\n"
    "one line of any content and \"0 conformance checker errors\". Without\n"
    "--explain nothing is printed.\n"
    "\n"
    "  --explain  the same verdict, and one line on standard output that says\n"
    "             why, as REPORT:LINE: and the reason\n"
    "  --         end of the options: a REPORT named --x is given as -- --x\n"
    "\n"
    "Exit status:\n"
    "  0  pass\n"
    "  1  fail, also when the report cannot be opened or read\n"
    "  2  fewer than two arguments, more, or an unknown option\n"
    "\n"
    "See the manual page zeroscan(1) for the whole story.\n";

const char VERSION_TEXT[] = "zeroscan " TOOL_VERSION "\n";

const char USAGE_LINE[] = "usage: zeroscan REPORT LEVEL (see zeroscan --help)";

// The options at the front of the arguments, each a bit of arguments::given.
constexpr unsigned EXPLAIN = 1u << 0;
constexpr const char *OPTION_WORDS[] = {"--explain"};
constexpr int OPTION_COUNT = sizeof OPTION_WORDS / sizeof OPTION_WORDS[0];

// The verdict, as it stands; a line that says why could not be written.
int explained(int verdict, int error)
{
    if (error != 0) {
        message_start("zeroscan");
        message_text("standard output: ");
        message_text(std::strerror(error));
        message_send();
    }
    return verdict;
}

} // namespace

int tool_main(int argc, char **argv)
{
    if (const char *text = lone_option_text(argc, argv, HELP_TEXT, VERSION_TEXT))
        return print_text("zeroscan", text);
    arguments args = read_arguments(argc, argv, OPTION_WORDS, OPTION_COUNT);
    if (int status = refuse_arguments("zeroscan", &args, 2, 2, USAGE_LINE))
        return status;
    const char *path = args.operands[0];
    const char *level = args.operands[1];
    bool explain = (args.given & EXPLAIN) != 0;
    // A report that cannot be opened fails, silently, like one that fails
    // the check.
    int report = -1;
    int error = open_input(path, &report);
    if (error != 0)
        return explain ? explained(VERDICT_FAIL, explain_open_failure(path, error)) : VERDICT_FAIL;
    static char buf[SCAN_BUFFER_SIZE];
    scan_notes notes = {};
    int verdict = scan_report(report, level, buf, sizeof buf, explain ? &notes : nullptr);
    close_file(report);
    return explain ? explained(verdict, explain_verdict(path, level, &notes)) : verdict;
}
