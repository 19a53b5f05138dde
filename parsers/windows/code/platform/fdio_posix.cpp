// Descriptor I/O on POSIX systems, where text mode translates nothing.
#include "fdio.h"

#include <cerrno>
#include <climits>
#include <unistd.h>

long read_some(int fd, char *buf, std::size_t n)
{
    if (n > SSIZE_MAX)
        n = SSIZE_MAX;
    for (;;) {
        ssize_t got = read(fd, buf, n);
        if (got >= 0 || errno != EINTR)
            return static_cast<long>(got);
    }
}

int write_all(int fd, const char *p, std::size_t n)
{
    while (n > 0) {
        ssize_t done = write(fd, p, n);
        if (done < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        if (done == 0)
            return EIO;
        p += done;
        n -= static_cast<std::size_t>(done);
    }
    return 0;
}

void read_untranslated(int) {}
