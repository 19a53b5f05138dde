// eolmend INPUT OUTPUT: copies a text file and turns the CR CR LF that a
// second pass through a Windows text-mode stream makes of a line end back
// into CR LF. Exit status: 0 done, 1 failure (one message), 2 usage.
#include "mend.h"
#include "same_file.h"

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

int fail(const char *subject, int error)
{
    std::fprintf(stderr, "eolmend: %s: %s\n", subject, std::strerror(error));
    return 1;
}

int usage()
{
    std::fputs("eolmend: usage: eolmend INPUT OUTPUT (see eolmend --help)\n", stderr);
    return 2;
}

// Copies the open input into the output path and reports the first failure.
int mend_into(std::FILE *in, const char *in_path, const char *out_path)
{
    std::FILE *out = std::fopen(out_path, "w");
    if (out == nullptr)
        return fail(out_path, errno);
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
        std::fprintf(stderr, "eolmend: %s: is the same file as %s\n", out_path, in_path);
        return 1;
    }
    int status = mend_into(in, in_path, out_path);
    std::fclose(in);
    return status;
}
