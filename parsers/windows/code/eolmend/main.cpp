// eolmend INPUT OUTPUT: copies a text file and turns the CR CR LF that a
// second pass through a Windows text-mode stream makes of a line end back
// into CR LF. Exit status: 0 done, 1 failure (one message), 2 usage.
#include "entry.h"
#include "files.h"
#include "mend.h"
#include "message.h"
#include "version.h"

#include <cerrno>
#include <cstring>

namespace {

const char HELP_TEXT[] =
    "Usage: eolmend INPUT OUTPUT\n"
    "       eolmend --help | -h | --version\n"
    "\n"
    "Copies the text file INPUT into OUTPUT and repairs one kind of line end on\n"
    "the way: where the character before a line's last is a carriage return (CR),\n"
    "that CR becomes the line's end and the character after it, normally the\n"
    "line's own line feed (LF), is dropped. So the CR CR LF that a second pass\n"
    "through a Windows text-mode stream makes of a line end becomes CR LF again.\n"
    "\n"
    "Lines of any length are repaired whole, and NUL bytes are copied like any\n"
    "other byte. Both files go through the C library's text mode: on Windows,\n"
    "CR LF is read as LF, every LF is written as CR LF, and a Ctrl-Z byte (0x1A)\n"
    "ends the input; on Linux nothing is translated. The line ends that result:\n"
    "\n"
    "  input          Windows       Linux\n"
    "  LF             CR LF         LF\n"
    "  CR LF          CR LF         LF\n"
    "  CR CR LF       CR LF         CR LF\n"
    "  CR CR CR LF    CR CR LF      CR CR LF\n"
    "\n"
    "INPUT is read first; OUTPUT is opened only once INPUT's first bytes have\n"
    "come, and emptied only once it has been found to be another file than INPUT,\n"
    "so no failure before then touches it. Text that starts with a UTF-16\n"
    "byte-order mark is refused; a UTF-8 mark is copied like any other bytes.\n"
    "Paths are opened as typed: no wildcard expansion, and - is a file name like\n"
    "any other. On Linux and other POSIX systems /dev/stdin, /dev/stdout,\n"
    "/dev/stderr and /dev/fd/N are the inherited descriptors, used where they\n"
    "stand: appending stays appending, and from a pipe each chunk is written as\n"
    "it comes. A reader that goes away ends eolmend by SIGPIPE, as it does other\n"
    "filters. Further arguments are ignored.\n"
    "\n"
    "Exit status:\n"
    "  0  the whole output was written\n"
    "  1  a file could not be opened, read, written or closed, OUTPUT is INPUT,\n"
    "     or INPUT is UTF-16; one message on standard error says which and why\n"
    "  2  fewer than two arguments\n";

const char VERSION_TEXT[] = "eolmend " TOOL_VERSION "\n";

// One line on standard error, "eolmend: subject: reason"; returns exit 1.
int fail(const char *subject, const char *reason)
{
    message_start("eolmend");
    message_path(subject);
    message_text(": ");
    message_text(reason);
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

// A UTF-16 byte-order mark, either way round. Such text went through a
// byte-wise text mode damaged beyond what this repair can mend.
bool starts_with_utf16_mark(const char *p, long n)
{
    if (n < 2)
        return false;
    auto a = static_cast<unsigned char>(p[0]);
    auto b = static_cast<unsigned char>(p[1]);
    return (a == 0xff && b == 0xfe) || (a == 0xfe && b == 0xff);
}

// Copies the input, open as in, into the output, once the output has been
// found to be another file than the input; then empties it and writes.
int mend_into(int in, const char *in_path, const char *out_path, char *buf, std::size_t first)
{
    int out = -1;
    bool inherited = false;
    int error = open_output(out_path, &out, &inherited);
    if (error != 0)
        return fail_errno(out_path, error);
    if (same_regular_file(in, out)) {
        close_file(out);
        message_start("eolmend");
        message_path(out_path);
        message_text(": is the same file as ");
        message_path(in_path);
        message_send();
        return 1;
    }
    // An inherited descriptor is written where it stands, as the caller
    // left it: appending, or behind what others wrote.
    error = inherited ? 0 : empty_file(out);
    if (error != 0) {
        close_file(out);
        return fail_errno(out_path, error);
    }
    mend_status status = mend_copy(in, out, buf, MEND_BUFFER_SIZE, first, is_regular_file(in));
    error = errno;
    if (status != MEND_OK) {
        close_file(out);
        return fail_errno(status == MEND_READ_ERROR ? in_path : out_path, error);
    }
    error = close_file(out);
    if (error != 0)
        return fail_errno(out_path, error);
    return 0;
}

// eolmend INPUT OUTPUT. The output is opened only once the input has shown
// its first bytes, so that no failure before then touches it.
int mend_file(const char *in_path, const char *out_path)
{
    int in = -1;
    int error = open_input(in_path, &in);
    if (error != 0)
        return fail_errno(in_path, error);
    static char buf[MEND_BUFFER_SIZE];
    long first = mend_read_start(in, buf, sizeof buf);
    int status = 0;
    if (first < 0)
        status = fail_errno(in_path, errno);
    else if (starts_with_utf16_mark(buf, first))
        status = fail(in_path, "UTF-16 text is not supported");
    else
        status = mend_into(in, in_path, out_path, buf, static_cast<std::size_t>(first));
    close_file(in);
    return status;
}

} // namespace

int tool_main(int argc, char **argv)
{
    // --help and --version are options only when alone: beside another
    // argument they are paths.
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0))
        return print_text("eolmend", HELP_TEXT);
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0)
        return print_text("eolmend", VERSION_TEXT);
    if (argc < 3)
        return usage();
    return mend_file(argv[1], argv[2]);
}
