// eolmend INPUT OUTPUT: copies a text file and turns the CR CR LF that a
// second pass through a Windows text-mode stream makes of a line end back
// into CR LF. Exit status: 0 done, 1 failure (one message), 2 usage.
// eolmend --check FILE...: whether it would change them (check_files.h).
// eolmend --in-place FILE...: mends them where they stand (in_place.h).
#include "cli/message.h"
#include "cli/options.h"
#include "eolmend/check_files.h"
#include "eolmend/in_place.h"
#include "eolmend/mend.h"
#include "os/system.h"
#include "version.h"

#include <cerrno>
#include <cstring>

namespace {

const char HELP_TEXT[] =
    "Usage: eolmend [--] INPUT OUTPUT\n"
    "       eolmend " TOOL_OPTION_LIST "\n"
    "       eolmend --check [--explain] [--] FILE...\n"
    "       eolmend --in-place [--] FILE...\n"
    "\n"
    "Copies the text file INPUT into OUTPUT; where the character before a line's\n"
    "last is a CR, that CR becomes the line's end. On Windows, where eolmend reads\n"
    "and writes in text mode, the CR CR LF that a second pass through a text-mode\n"
    "stream makes of a line end comes back as CR LF, and every line end comes out\n"
    "as CR LF. On Linux the rule applies to the bytes: CR CR LF becomes CR LF, and\n"
    "CR LF becomes LF. OUTPUT is emptied only once INPUT has been read from and\n"
    "found to be another file; UTF-16 and UTF-32 text is refused.\n"
    "\n"
    "  --check    read each FILE and write nothing: the exit status says whether\n"
    "             mending would change any of them\n"
    "  --explain  with --check: one line on standard output for each FILE that\n"
    "             would change, FILE:LINE: and what that line ends with\n"
    "  --in-place mend each FILE where it stands: FILE keeps its old bytes or takes\n"
    "             all of its mended ones, its permissions, owner and group stay, and\n"
    "             a FILE that needs nothing is not rewritten; links, folders,\n"
    "             devices, FIFOs and read-only files are refused\n"
    "  --         end of the options: a FILE named --x is given as -- --x\n"
    "\n"
    "Exit status:\n"
    "  0  the whole output was written; with --check, no file would change; with\n"
    "     --in-place, every FILE was mended or needed nothing\n"
    "  1  a file could not be opened, read, emptied, written or closed, OUTPUT is\n"
    "     INPUT (or their identities cannot be read), or INPUT is UTF-16 or\n"
    "     UTF-32; one message on standard error says why; with --check, a file\n"
    "     would change; with --in-place, a FILE was refused or not mended\n"
    "  2  fewer than two arguments, more, or an unknown option; with --check, a\n"
    "     file could not be read or is UTF-16 or UTF-32 (the others are checked);\n"
    "     with --in-place, no FILE, or --check too\n"
    "\n"
    "See the manual page eolmend(1) for the whole story.\n";

const char VERSION_TEXT[] = "eolmend " TOOL_VERSION "\n";

// One line on standard error, "eolmend: subject: reason", with more right
// after the reason; returns exit 1.
int fail(const char *subject, const char *reason, const char *more = "")
{
    message_start("eolmend");
    message_path(subject);
    message_text(": ");
    message_text(reason);
    message_text(more);
    message_send();
    return 1;
}

int fail_errno(const char *subject, int error)
{
    return fail(subject, std::strerror(error));
}

const char USAGE_LINE[] = "usage: eolmend INPUT OUTPUT (see eolmend --help)";
const char CHECK_USAGE_LINE[] = "usage: eolmend --check [--explain] FILE... (see eolmend --help)";
const char IN_PLACE_USAGE_LINE[] = "usage: eolmend --in-place FILE... (see eolmend --help)";

// The options at the front of the arguments, each a bit of arguments::given.
constexpr unsigned CHECK = 1u << 0;
constexpr unsigned EXPLAIN = 1u << 1;
constexpr unsigned IN_PLACE = 1u << 2;
constexpr const char *OPTION_WORDS[] = {"--check", "--explain", "--in-place"};
constexpr int OPTION_COUNT = sizeof OPTION_WORDS / sizeof OPTION_WORDS[0];

int fail_same_file(const char *out_path, const char *in_path)
{
    message_start("eolmend");
    message_path(out_path);
    message_text(": is the same file as ");
    message_path(in_path);
    message_send();
    return 1;
}

// Copies the input, open as in, into the output, once the output has been
// found to be another file than the input; then empties it and writes.
int mend_into(int in, const char *in_path, const char *out_path, char *buf, std::size_t first)
{
    int out = -1;
    bool inherited = false;
    // A message names the file whose call failed: the input, whose mode a
    // new output takes and whose identity is compared, or the output.
    int failed = -1;
    int error = open_output(out_path, in, &out, &inherited, &failed);
    if (error != 0)
        return fail_errno(failed == in ? in_path : out_path, error);
    // A check that cannot be made counts as failed: nothing is emptied.
    bool same = false;
    error = same_file(in, out, &same, &failed);
    if (error != 0 || same) {
        close_file(out);
        if (error != 0)
            return fail_errno(failed == in ? in_path : out_path, error);
        return fail_same_file(out_path, in_path);
    }
    // An inherited descriptor is written where it stands, as the caller
    // left it: appending, or behind what others wrote.
    error = inherited ? 0 : empty_file(out);
    if (error != 0) {
        close_file(out);
        return fail_errno(out_path, error);
    }
    failed = out;
    error = mend_copy(in, out, buf, MEND_BUFFER_SIZE, first, is_regular_file(in), &failed);
    if (error != 0) {
        close_file(out);
        return fail_errno(failed == in ? in_path : out_path, error);
    }
    error = close_file(out);
    return error != 0 ? fail_errno(out_path, error) : 0;
}

// eolmend INPUT OUTPUT. The output is opened only once the input has shown
// how it starts, so that no failure before then touches it.
int mend_file(const char *in_path, const char *out_path)
{
    int in = -1;
    int error = open_input(in_path, &in);
    if (error != 0)
        return fail_errno(in_path, error);
    static char buf[MEND_BUFFER_SIZE];
    std::size_t first = 0;
    error = mend_read_start(in, buf, sizeof buf, &first);
    const char *encoding = error == 0 ? refused_encoding(buf, first) : nullptr;
    int status = 0;
    if (error != 0) {
        status = fail_errno(in_path, error);
    } else if (encoding != nullptr) {
        status = fail(in_path, encoding, " text is not supported");
    } else {
        status = mend_into(in, in_path, out_path, buf, first);
    }
    close_file(in);
    return status;
}

} // namespace

int tool_main(int argc, char **argv)
{
    if (const char *text = lone_option_text(argc, argv, HELP_TEXT, VERSION_TEXT))
        return print_text("eolmend", text);
    arguments args = read_arguments(argc, argv, OPTION_WORDS, OPTION_COUNT);
    if (args.given & IN_PLACE) {
        if (args.given & CHECK)
            return refuse_usage("eolmend", "--in-place and --check do not go together",
                                IN_PLACE_USAGE_LINE);
        if (args.given & EXPLAIN)
            return refuse_usage("eolmend", "--explain goes with --check", IN_PLACE_USAGE_LINE);
        if (int status = refuse_arguments("eolmend", &args, 1, -1, IN_PLACE_USAGE_LINE))
            return status;
        return mend_files_in_place(args.operands, args.count);
    }
    if (args.given & CHECK) {
        if (int status = refuse_arguments("eolmend", &args, 1, -1, CHECK_USAGE_LINE))
            return status;
        return check_files(args.operands, args.count, (args.given & EXPLAIN) != 0);
    }
    if (int status = refuse_arguments("eolmend", &args, 2, 2, USAGE_LINE))
        return status;
    if (args.given & EXPLAIN)
        return refuse_usage("eolmend", "--explain goes with --check", USAGE_LINE);
    return mend_file(args.operands[0], args.operands[1]);
}
