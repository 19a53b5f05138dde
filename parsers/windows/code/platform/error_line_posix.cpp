// Standard error on POSIX systems: the message's bytes and LF, in one write.
#include "fdio.h"
#include "message.h"

#include <unistd.h>

bool write_error_line(const char *text, std::size_t n)
{
    // The caller's buffer keeps room for the line end.
    const_cast<char *>(text)[n] = '\n';
    return write_all(STDERR_FILENO, text, n + 1) == 0;
}
