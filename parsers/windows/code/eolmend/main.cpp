// eolmend INPUT OUTPUT: copies a text file and turns the CR CR LF that a
// second pass through a Windows text-mode stream makes of a line end back
// into CR LF. Exit status: 0 done, 1 failure (one message), 2 usage.
#include "mend.h"
#include "same_file.h"
#include "version.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#ifdef __MINGW32__
// Paths are opened as typed: the runtime must not expand * and ?.
extern "C" {
int _dowildcard = 0;
}
#endif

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
    "OUTPUT is created or emptied, but never when INPUT cannot be opened, and it\n"
    "must not be the same file as INPUT. Paths are opened as typed: no wildcard\n"
    "expansion, and - is a file name like any other. Further arguments are\n"
    "ignored.\n"
    "\n"
    "Exit status:\n"
    "  0  the whole output was written\n"
    "  1  a file could not be opened, read, written or closed, or OUTPUT is\n"
    "     INPUT; one message on standard error says which and why\n"
    "  2  fewer than two arguments\n";

const char VERSION_TEXT[] = "eolmend " TOOL_VERSION "\n";

// Writes a path to standard error with its control characters escaped, so
// that a message stays one line and cannot drive a terminal.
void put_path(const char *path)
{
    for (const char *p = path; *p != '\0'; p++) {
        auto c = static_cast<unsigned char>(*p);
        if (c == '\n')
            std::fputs("\\n", stderr);
        else if (c == '\r')
            std::fputs("\\r", stderr);
        else if (c == '\t')
            std::fputs("\\t", stderr);
        else if (c < 0x20 || c == 0x7f)
            std::fprintf(stderr, "\\x%02x", c);
        else
            std::fputc(c, stderr);
    }
}

int fail(const char *subject, int error)
{
    std::fputs("eolmend: ", stderr);
    put_path(subject);
    std::fprintf(stderr, ": %s\n", std::strerror(error));
    return 1;
}

int usage()
{
    std::fputs("eolmend: usage: eolmend INPUT OUTPUT (see eolmend --help)\n", stderr);
    return 2;
}

// Prints text on standard output; a failure to write it all is exit 1.
int print_text(const char *text)
{
    if (std::fputs(text, stdout) != EOF && std::fflush(stdout) == 0 && std::fclose(stdout) == 0)
        return 0;
    return fail("standard output", errno);
}

// Copies the open input into the output path and reports the first failure.
int mend_into(std::FILE *in, const char *in_path, const char *out_path)
{
    std::FILE *out = std::fopen(out_path, "w");
    if (out == nullptr)
        return fail(out_path, errno);
    // mend_stream writes whole blocks: a stream buffer would only copy part
    // of each and split it into two writes. If refused, it stays buffered.
    std::setvbuf(out, nullptr, _IONBF, 0);
    static char buf[MEND_BUFFER_SIZE];
    mend_status status = mend_stream(in, out, buf, sizeof buf);
    int error = errno;
    if (status == MEND_READ_ERROR) {
        std::fclose(out);
        return fail(in_path, error);
    }
    if (status == MEND_WRITE_ERROR) {
        std::fclose(out);
        return fail(out_path, error);
    }
    if (std::fflush(out) != 0) {
        error = errno;
        std::fclose(out);
        return fail(out_path, error);
    }
    if (std::fclose(out) != 0)
        return fail(out_path, errno);
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    // A message leaves in one write, flushed at exit, so that other writers
    // to the same log cannot split it.
    static char err_buf[4096];
    std::setvbuf(stderr, err_buf, _IOFBF, sizeof err_buf);
    // --help and --version are options only when alone: beside another
    // argument they are paths.
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0))
        return print_text(HELP_TEXT);
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0)
        return print_text(VERSION_TEXT);
    if (argc < 3)
        return usage();
    const char *in_path = argv[1];
    const char *out_path = argv[2];
    std::FILE *in = std::fopen(in_path, "r");
    if (in == nullptr)
        return fail(in_path, errno);
    int error = check_readable_file(in);
    if (error != 0) {
        std::fclose(in);
        return fail(in_path, error);
    }
    if (is_same_regular_file(in, out_path)) {
        std::fclose(in);
        std::fputs("eolmend: ", stderr);
        put_path(out_path);
        std::fputs(": is the same file as ", stderr);
        put_path(in_path);
        std::fputs("\n", stderr);
        return 1;
    }
    int status = mend_into(in, in_path, out_path);
    std::fclose(in);
    return status;
}
