// eolmend INPUT OUTPUT: copies a text file and turns the CR CR LF that a
// second pass through a Windows text-mode stream makes of a line end back
// into CR LF. Exit status: 0 done, 1 failure (one message), 2 usage.
#include "cli/message.h"
#include "cli/options.h"
#include "eolmend/mend.h"
#include "os/system.h"
#include "version.h"

#include <cerrno>
#include <cstring>

namespace {

const char HELP_TEXT[] =
    "Usage: eolmend INPUT OUTPUT\n"
    "       eolmend " TOOL_OPTION_LIST "\n"
    "\n"
    "Copies the text file INPUT into OUTPUT; where the character before a line's\n"
    "last is a CR, that CR becomes the line's end. On Windows, where eolmend reads\n"
    "and writes in text mode, the CR CR LF that a second pass through a text-mode\n"
    "stream makes of a line end comes back as CR LF, and every line end comes out\n"
    "as CR LF. On Linux the rule applies to the bytes: CR CR LF becomes CR LF, and\n"
    "CR LF becomes LF. OUTPUT is emptied only once INPUT has been read from and\n"
    "found to be another file; UTF-16 and UTF-32 text is refused.\n"
    "\n"
    "Exit status:\n"
    "  0  the whole output was written\n"
    "  1  a file could not be opened, read, emptied, written or closed, OUTPUT is\n"
    "     INPUT (or their identities cannot be read), or INPUT is UTF-16 or\n"
    "     UTF-32; one message on standard error says why\n"
    "  2  fewer than two arguments\n"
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

int usage()
{
    message_start("eolmend");
    message_text("usage: eolmend INPUT OUTPUT (see eolmend --help)");
    message_send();
    return 2;
}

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
    if (argc < 3)
        return usage();
    return mend_file(argv[1], argv[2]);
}
