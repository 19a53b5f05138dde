// Opening files on Windows through the wide API, so that every name Windows
// can hold works; the handle then becomes a C runtime descriptor in text
// mode. Checks are made on the handles themselves.
#include "files.h"
#include "wide.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <io.h>
#include <windows.h>

namespace {

// Room for the longest path Windows accepts, in UTF-16 units.
constexpr std::size_t PATH_ROOM = 32768;
wchar_t wide_path[PATH_ROOM];

// The errno value closest to a Windows error, for one message on every
// platform.
int errno_of(DWORD error)
{
    switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
        return ENOENT;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_WRITE_PROTECT:
        return EACCES;
    case ERROR_FILENAME_EXCED_RANGE:
        return ENAMETOOLONG;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
        return ENOSPC;
    case ERROR_TOO_MANY_OPEN_FILES:
        return EMFILE;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
        return ENOMEM;
    case ERROR_DIRECTORY:
        return ENOTDIR;
    case ERROR_INVALID_NAME:
    case ERROR_INVALID_PARAMETER:
        return EINVAL;
    default:
        return EIO;
    }
}

// Converts a WTF-8 path for the wide API; false if it cannot be a path.
bool to_wide_path(const char *path)
{
    long n = wtf8_to_wide(path, std::strlen(path), wide_path, PATH_ROOM - 1);
    if (n < 0)
        return false;
    wide_path[n] = 0;
    return true;
}

bool is_directory(HANDLE h)
{
    BY_HANDLE_FILE_INFORMATION info;
    return GetFileType(h) == FILE_TYPE_DISK && GetFileInformationByHandle(h, &info) != 0 &&
           (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// Hands the handle over to the C runtime as a text-mode descriptor.
int to_descriptor(HANDLE h, int flags, int *fd)
{
    int opened = _open_osfhandle(reinterpret_cast<intptr_t>(h), flags | _O_TEXT);
    if (opened < 0) {
        CloseHandle(h);
        return EMFILE;
    }
    *fd = opened;
    return 0;
}

HANDLE handle_of(int fd)
{
    return reinterpret_cast<HANDLE>(_get_osfhandle(fd));
}

const DWORD SHARE_ALL = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

} // namespace

int open_input(const char *path, int *fd)
{
    if (!to_wide_path(path))
        return ENAMETOOLONG;
    // Backup semantics open a folder too, so that it can be named as one.
    HANDLE h = CreateFileW(wide_path, GENERIC_READ, SHARE_ALL, nullptr, OPEN_EXISTING,
                           FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return errno_of(GetLastError());
    if (is_directory(h)) {
        CloseHandle(h);
        return EISDIR;
    }
    return to_descriptor(h, _O_RDONLY, fd);
}

int open_output(const char *path, int *fd, bool *inherited)
{
    *inherited = false;
    if (!to_wide_path(path))
        return ENAMETOOLONG;
    HANDLE h = CreateFileW(wide_path, GENERIC_WRITE, SHARE_ALL, nullptr, OPEN_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        DWORD error = GetLastError();
        // A folder cannot be opened for writing; say so in its own words.
        // The lookup only picks the words: the open has already failed.
        DWORD attributes =
            error == ERROR_ACCESS_DENIED ? GetFileAttributesW(wide_path) : INVALID_FILE_ATTRIBUTES;
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
            return EISDIR;
        return errno_of(error);
    }
    return to_descriptor(h, _O_WRONLY, fd);
}

bool same_regular_file(int a, int b)
{
    BY_HANDLE_FILE_INFORMATION ia;
    BY_HANDLE_FILE_INFORMATION ib;
    HANDLE ha = handle_of(a);
    HANDLE hb = handle_of(b);
    if (GetFileType(ha) != FILE_TYPE_DISK || GetFileType(hb) != FILE_TYPE_DISK)
        return false;
    if (GetFileInformationByHandle(ha, &ia) == 0 || GetFileInformationByHandle(hb, &ib) == 0)
        return false;
    return (ia.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0 &&
           ia.dwVolumeSerialNumber == ib.dwVolumeSerialNumber &&
           ia.nFileIndexHigh == ib.nFileIndexHigh && ia.nFileIndexLow == ib.nFileIndexLow;
}

bool is_regular_file(int fd)
{
    return GetFileType(handle_of(fd)) == FILE_TYPE_DISK;
}

int empty_file(int fd)
{
    HANDLE h = handle_of(fd);
    LARGE_INTEGER size = {};
    if (GetFileType(h) != FILE_TYPE_DISK || (GetFileSizeEx(h, &size) != 0 && size.QuadPart == 0))
        return 0;
    LARGE_INTEGER start = {};
    if (SetFilePointerEx(h, start, nullptr, FILE_BEGIN) == 0 || SetEndOfFile(h) == 0)
        return errno_of(GetLastError());
    return 0;
}

int close_file(int fd)
{
    return _close(fd) == 0 ? 0 : errno;
}
