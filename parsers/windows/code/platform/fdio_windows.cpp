// Descriptor I/O on Windows: the C runtime's _read and _write, whose text
// mode reads CR LF as LF, ends reading at Ctrl-Z and writes LF as CR LF.
#include "fdio.h"

#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <io.h>

int read_some(int fd, char *buf, std::size_t n, std::size_t *got)
{
    int done = _read(fd, buf, static_cast<unsigned>(n > INT_MAX ? INT_MAX : n));
    if (done < 0)
        return errno;
    *got = static_cast<std::size_t>(done);
    return 0;
}

int write_all(int fd, const char *p, std::size_t n)
{
    while (n > 0) {
        int done = _write(fd, p, static_cast<unsigned>(n > INT_MAX ? INT_MAX : n));
        if (done < 0)
            return errno;
        if (done == 0)
            return ENOSPC;
        p += done;
        n -= static_cast<std::size_t>(done);
    }
    return 0;
}

void read_untranslated(int fd)
{
    _setmode(fd, _O_BINARY);
}

int write_untranslated(int fd, bool *expand)
{
    *expand = false;
    int was = _setmode(fd, _O_BINARY);
    if (was == -1)
        return errno;
    *expand = (was & _O_TEXT) != 0;
    return 0;
}
