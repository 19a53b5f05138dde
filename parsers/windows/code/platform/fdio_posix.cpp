// Descriptor I/O on POSIX systems, where text mode translates nothing.
#include "fdio.h"

#include <cerrno>
#include <climits>
#include <unistd.h>

int read_some(int fd, char *buf, std::size_t n, std::size_t *got)
{
    // POSIX leaves larger reads implementation-defined, and the signed result could not hold their
    // count.
    if (n > SSIZE_MAX)
        n = SSIZE_MAX;
    for (;;) {
        ssize_t done = read(fd, buf, n);
        if (done >= 0) {
            *got = static_cast<std::size_t>(done);
            return 0;
        }
        // A signal that interrupts the read before any data came just repeats it.
        if (errno != EINTR)
            return errno;
    }
}

int write_all(int fd, const char *p, std::size_t n)
{
    while (n > 0) {
        ssize_t done = write(fd, p, n > SSIZE_MAX ? SSIZE_MAX : n);
        if (done < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        // Without this exit, a write that takes nothing would be repeated forever.
        if (done == 0)
            return ENOSPC;
        p += done;
        n -= static_cast<std::size_t>(done);
    }
    return 0;
}

void read_untranslated(int) {}
