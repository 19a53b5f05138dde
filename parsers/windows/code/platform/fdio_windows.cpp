// Descriptor I/O on Windows: the C runtime's _read and _write, whose text
// mode reads CR LF as LF, ends reading at Ctrl-Z and writes LF as CR LF.
#include "fdio.h"

#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <io.h>

long read_some(int fd, char *buf, std::size_t n)
{
    if (n > INT_MAX)
        n = INT_MAX;
    return _read(fd, buf, static_cast<unsigned>(n));
}

int write_all(int fd, const char *p, std::size_t n)
{
    while (n > 0) {
        unsigned chunk = n > INT_MAX ? INT_MAX : static_cast<unsigned>(n);
        int done = _write(fd, p, chunk);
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
