// Descriptor I/O on Windows: ReadFile and WriteFile on the descriptor's
// handle, with text mode done by text_mode.h on top, so that the translation
// runs at the speed of a copy instead of the runtime's byte at a time, and a
// failure keeps its own reason (the runtime's errno says EINVAL for most).
// A console (any character device) keeps the runtime's own text mode,
// through _read and _write: there a Ctrl-Z does not end the input, and reads
// come a line at a time.
//
// No runtime call here is given a descriptor that was not adopted or has
// been closed: the Universal C Runtime checks the descriptor of _read,
// _write, _setmode, _get_osfhandle and _close, and on one that is not open
// calls the invalid-parameter handler, whose default ends the program with
// no message. Such a descriptor is EBADF before the runtime sees it.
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

// The most one ReadFile or WriteFile is asked for.
constexpr DWORD MOST = 0x40000000;

struct descriptor {
    bool open;         // adopted and not closed: the runtime may see it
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

descriptor *find_open(int fd)
{
    descriptor *d = find(fd);
    return d != nullptr && d->open ? d : nullptr;
}

DWORD most(std::size_t n)
{
    return n > MOST ? MOST : static_cast<DWORD>(n);
}

int read_handle(int fd, char *buf, std::size_t n, std::size_t *got)
{
    DWORD done = 0;
    if (ReadFile(handle_of(fd), buf, most(n), &done, nullptr) == 0) {
        DWORD error = GetLastError();
        // A pipe whose writer has closed it has ended.
        if (error != ERROR_BROKEN_PIPE && error != ERROR_HANDLE_EOF)
            return errno_of(error);
        done = 0;
    }
    *got = done;
    return 0;
}

int write_descriptor(int fd, const char *p, std::size_t n)
{
    return write_handle(handle_of(fd), p, n);
}

int read_runtime(int fd, char *buf, std::size_t n, std::size_t *got)
{
    int done = _read(fd, buf, static_cast<unsigned>(n > INT_MAX ? INT_MAX : n));
    if (done < 0)
        return runtime_errno();
    *got = static_cast<std::size_t>(done);
    return 0;
}

int write_runtime(int fd, const char *p, std::size_t n)
{
    while (n > 0) {
        int done = _write(fd, p, static_cast<unsigned>(n > INT_MAX ? INT_MAX : n));
        if (done < 0)
            return runtime_errno();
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
    if (find_open(fd) == nullptr)
        return INVALID_HANDLE_VALUE;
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
        DWORD done = 0;
        if (WriteFile(h, p, most(n), &done, nullptr) == 0)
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
    // fd was just made from a handle: the one runtime call on a descriptor
    // not yet marked open.
    int error = 0;
    DWORD type = file_type(reinterpret_cast<HANDLE>(_get_osfhandle(fd)), &error);
    if (error != 0)
        return error;
    *d = {false, type == FILE_TYPE_CHAR, {}};
    if (_setmode(fd, d->runtime_text ? _O_TEXT : _O_BINARY) == -1)
        return runtime_errno();
    d->open = true;
    return 0;
}

int adopt_handle(HANDLE h, int flags, int *fd)
{
    clear_runtime_errors();
    int opened = _open_osfhandle(reinterpret_cast<intptr_t>(h), flags | _O_BINARY);
    if (opened < 0) {
        int error = runtime_call_errno();
        CloseHandle(h);
        return error;
    }
    int error = adopt_descriptor(opened);
    if (error != 0) {
        // Not adopted: the runtime's own descriptor, just made.
        _close(opened);
        return error;
    }
    *fd = opened;
    return 0;
}

int close_descriptor(int fd)
{
    descriptor *d = find_open(fd);
    if (d == nullptr)
        return EBADF;
    d->open = false;
    return _close(fd) == 0 ? 0 : runtime_errno();
}

int read_some(int fd, char *buf, std::size_t n, std::size_t *got)
{
    descriptor *d = find_open(fd);
    if (d == nullptr)
        return EBADF;
    if (d->runtime_text)
        return read_runtime(fd, buf, n, got);
    return read_text(&d->input, read_handle, fd, buf, n, got);
}

int write_all(int fd, const char *p, std::size_t n)
{
    descriptor *d = find_open(fd);
    if (d == nullptr)
        return EBADF;
    if (d->runtime_text)
        return write_runtime(fd, p, n);
    return write_text(write_descriptor, fd, p, n, write_room);
}

void read_untranslated(int fd)
{
    descriptor *d = find_open(fd);
    if (d == nullptr)
        return;
    if (d->runtime_text)
        _setmode(fd, _O_BINARY);
    d->input.untranslated = true;
}

bool own_text_mode(int fd)
{
    descriptor *d = find(fd);
    return d != nullptr && !d->runtime_text && !d->input.untranslated;
}

int read_some_untranslated(int fd, char *buf, std::size_t n, std::size_t *got)
{
    descriptor *d = find(fd);
    if (d == nullptr)
        return EBADF;
    return read_text_untranslated(&d->input, read_handle, fd, buf, n, got);
}

int write_all_untranslated(int fd, const char *p, std::size_t n)
{
    return find(fd) == nullptr ? EBADF : write_descriptor(fd, p, n);
}
