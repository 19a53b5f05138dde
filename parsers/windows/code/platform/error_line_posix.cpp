// Standard error on POSIX systems: the message's bytes and LF, in one write.
#include "message.h"

#include <cerrno>
#include <cstring>
#include <unistd.h>

bool write_error_line(const char *text, std::size_t n)
{
    // The caller's buffer keeps room for the line end.
    char *end = const_cast<char *>(text) + n;
    *end = '\n';
    n++;
    while (n > 0) {
        ssize_t done = write(STDERR_FILENO, text, n);
        if (done < 0 && errno == EINTR)
            continue;
        if (done <= 0)
            return false;
        text += done;
        n -= static_cast<std::size_t>(done);
    }
    return true;
}
