// Descriptor I/O on POSIX systems, where text mode translates nothing.
#include "io/fdio.h"

#include <cerrno>
#include <climits>
#include <poll.h>
#include <unistd.h>

int read_some(int fd, char *buf, std::size_t n, std::size_t *got)
{
    if (n > SSIZE_MAX)
        n = SSIZE_MAX;
    for (;;) {
        ssize_t done = read(fd, buf, n);
        if (done >= 0) {
            *got = static_cast<std::size_t>(done);
            return 0;
        }
        if (errno == EINTR)
            continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK)
            return errno;
        // Inherited non-blocking: wait until a read brings data, the end or
        // an error, then read again.
        struct pollfd ready = {fd, POLLIN, 0};
        if (poll(&ready, 1, -1) < 0 && errno != EINTR)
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
            if (errno != EAGAIN && errno != EWOULDBLOCK)
                return errno;
            // Inherited non-blocking: wait until the descriptor takes more
            // (or shows an error), then write again.
            struct pollfd ready = {fd, POLLOUT, 0};
            if (poll(&ready, 1, -1) < 0 && errno != EINTR)
                return errno;
            continue;
        }
        if (done == 0)
            return ENOSPC;
        p += done;
        n -= static_cast<std::size_t>(done);
    }
    return 0;
}

void read_untranslated(int) {}

bool own_text_mode(int)
{
    return false;
}

int read_some_untranslated(int fd, char *buf, std::size_t n, std::size_t *got)
{
    return read_some(fd, buf, n, got);
}

int write_all_untranslated(int fd, const char *p, std::size_t n)
{
    return write_all(fd, p, n);
}
