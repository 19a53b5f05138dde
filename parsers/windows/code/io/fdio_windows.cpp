// Descriptor I/O on Windows: the C runtime's _read and _write in binary mode,
// with text mode done by text_mode.h on top, so that the translation runs at
// the speed of a copy instead of the runtime's byte at a time. A console
// (any character device) keeps the runtime's own text mode: there a Ctrl-Z
// does not end the input, and reads come a line at a time.
#include "io/fdio_windows.h"
#include "io/fdio.h"
#include "io/text_mode.h"
#include "io/windows_error.h"

#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <io.h>

namespace {

// The tools open two files; the runtime gives out the lowest free numbers.
constexpr int DESCRIPTORS = 64;

struct descriptor {
    bool runtime_text; // a console: the runtime translates
    text_input input;
};
descriptor descriptors[DESCRIPTORS];

// Where write_all expands a text-mode write.
char write_room[TEXT_WRITE_ROOM];

descriptor *find(int fd)
{
    return fd >= 0 && fd < DESCRIPTORS ? &descriptors[fd] : nullptr;
}

int read_raw(int fd, char *buf, std::size_t n, std::size_t *got)
{
    int done = _read(fd, buf, static_cast<unsigned>(n > INT_MAX ? INT_MAX : n));
    if (done < 0)
        return errno;
    *got = static_cast<std::size_t>(done);
    return 0;
}

int write_raw(int fd, const char *p, std::size_t n)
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

} // namespace

HANDLE handle_of(int fd)
{
    return reinterpret_cast<HANDLE>(_get_osfhandle(fd));
}

DWORD file_type(HANDLE h, int *error)
{
    SetLastError(NO_ERROR);
    DWORD type = GetFileType(h);
    DWORD last = GetLastError();
    *error = type == FILE_TYPE_UNKNOWN && last != NO_ERROR ? errno_of(last) : 0;
    return type;
}

int write_handle(HANDLE h, const char *p, std::size_t n)
{
    while (n > 0) {
        DWORD piece = n > 0x40000000 ? 0x40000000 : static_cast<DWORD>(n);
        DWORD done = 0;
        if (WriteFile(h, p, piece, &done, nullptr) == 0)
            return last_errno();
        if (done == 0)
            return ENOSPC;
        p += done;
        n -= done;
    }
    return 0;
}

int adopt_descriptor(int fd)
{
    descriptor *d = find(fd);
    if (d == nullptr)
        return EMFILE;
    int error = 0;
    DWORD type = file_type(handle_of(fd), &error);
    if (error != 0)
        return error;
    *d = {type == FILE_TYPE_CHAR, {}};
    return _setmode(fd, d->runtime_text ? _O_TEXT : _O_BINARY) == -1 ? errno : 0;
}

int read_some(int fd, char *buf, std::size_t n, std::size_t *got)
{
    descriptor *d = find(fd);
    if (d == nullptr)
        return EBADF;
    if (d->runtime_text)
        return read_raw(fd, buf, n, got);
    return read_text(&d->input, read_raw, fd, buf, n, got);
}

int write_all(int fd, const char *p, std::size_t n)
{
    descriptor *d = find(fd);
    if (d == nullptr)
        return EBADF;
    if (d->runtime_text)
        return write_raw(fd, p, n);
    return write_text(write_raw, fd, p, n, write_room);
}

void read_untranslated(int fd)
{
    descriptor *d = find(fd);
    if (d == nullptr)
        return;
    if (d->runtime_text)
        _setmode(fd, _O_BINARY);
    d->input.untranslated = true;
}
