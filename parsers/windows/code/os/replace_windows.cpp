// Replacing a file on Windows: the file is opened without following a
// reparse point and checked on its handle, shared for reading only while it
// is read, so that no one writes it meanwhile; the replacement, made with
// CREATE_NEW and shared with no one, is flushed (FlushFileBuffers) and moved
// over the file with MoveFileExW, replacing it and writing through. The file
// must be closed for the move: Windows replaces no open file.
#include "io/fdio_windows.h"
#include "io/windows_error.h"
#include "os/replace.h"
#include "os/wtf8.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <io.h>
#include <windows.h>

namespace {

// Room for the longest path Windows accepts, in UTF-16 units, and for the
// same path as WTF-8.
constexpr std::size_t PATH_ROOM = 32768;
constexpr std::size_t TEXT_ROOM = 3 * PATH_ROOM;

// ".eolmend-", 16 hex digits, ".tmp".
constexpr std::size_t TEMP_NAME_LENGTH = 9 + 16 + 4;

constexpr int TEMP_TRIES = 100;

struct replacing {
    wchar_t path[PATH_ROOM];
    wchar_t temp[PATH_ROOM];
    char temp_text[TEXT_ROOM + TEMP_NAME_LENGTH + 1];
} current;

bool to_wide(const char *text, wchar_t *out)
{
    long n = wtf8_to_wide(text, std::strlen(text), out, PATH_ROOM - 1);
    if (n < 0)
        return false;
    out[n] = 0;
    return true;
}

// Where the folder part of the WTF-8 path ends: after its last \ or /, or
// after a drive's colon ("C:file").
std::size_t folder_length(const char *path)
{
    std::size_t end = 0;
    for (std::size_t i = 0; path[i] != '\0'; i++) {
        if (path[i] == '\\' || path[i] == '/' || (i == 1 && path[i] == ':'))
            end = i + 1;
    }
    return end;
}

void next_temp_name(char *p)
{
    static unsigned long long count = 0;
    LARGE_INTEGER now = {};
    QueryPerformanceCounter(&now);
    FILETIME time = {};
    GetSystemTimeAsFileTime(&time);
    unsigned long long x =
        static_cast<unsigned long long>(GetCurrentProcessId()) * 0x9e3779b97f4a7c15ull ^
        static_cast<unsigned long long>(now.QuadPart) ^
        (static_cast<unsigned long long>(time.dwHighDateTime) << 32 | time.dwLowDateTime) ^
        ++count << 52;
    x ^= x >> 30;
    x *= 0xbf58476d1ce4e5b9ull;
    x ^= x >> 27;
    x *= 0x94d049bb133111ebull;
    x ^= x >> 31;
    const char digits[] = "0123456789abcdef";
    std::memcpy(p, ".eolmend-", 9);
    for (int i = 0; i < 16; i++)
        p[9 + i] = digits[(x >> (60 - 4 * i)) & 15];
    std::memcpy(p + 25, ".tmp", 5);
}

replace_refusal reparse_refused(HANDLE h)
{
    FILE_ATTRIBUTE_TAG_INFO tag = {};
    if (GetFileInformationByHandleEx(h, FileAttributeTagInfo, &tag, sizeof tag) != 0 &&
        (tag.ReparseTag == IO_REPARSE_TAG_SYMLINK || tag.ReparseTag == IO_REPARSE_TAG_MOUNT_POINT))
        return replace_refusal::symbolic_link;
    return replace_refusal::other;
}

// Why the open file h is no file to replace, or none; *error when that
// cannot be told.
replace_refusal refused_kind(HANDLE h, unsigned long *links, int *error)
{
    DWORD type = file_type(h, error);
    if (*error != 0)
        return replace_refusal::none;
    if (type == FILE_TYPE_CHAR)
        return replace_refusal::device;
    if (type == FILE_TYPE_PIPE)
        return replace_refusal::fifo;
    if (type != FILE_TYPE_DISK)
        return replace_refusal::other;
    BY_HANDLE_FILE_INFORMATION info;
    if (GetFileInformationByHandle(h, &info) == 0) {
        *error = last_errno();
        return replace_refusal::none;
    }
    if ((info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0)
        return reparse_refused(h);
    if ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
        return replace_refusal::folder;
    if (info.nNumberOfLinks > 1) {
        *links = info.nNumberOfLinks;
        return replace_refusal::hard_links;
    }
    if ((info.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0)
        return replace_refusal::read_only;
    return replace_refusal::none;
}

// Hands h to the C runtime as a descriptor for fdio.h; closes h on failure.
int to_descriptor(HANDLE h, int flags, int *fd)
{
    int opened = _open_osfhandle(reinterpret_cast<intptr_t>(h), flags | _O_BINARY);
    if (opened < 0) {
        CloseHandle(h);
        return EMFILE;
    }
    int error = adopt_descriptor(opened);
    if (error != 0) {
        _close(opened);
        return error;
    }
    *fd = opened;
    return 0;
}

int remove_temp()
{
    return DeleteFileW(current.temp) != 0 ? 0 : last_errno();
}

} // namespace

int replace_open(const char *path, int *fd, replace_refusal *refused, unsigned long *links)
{
    *refused = replace_refusal::none;
    std::size_t folder = folder_length(path);
    if (folder > TEXT_ROOM || !to_wide(path, current.path))
        return ENAMETOOLONG;
    std::memcpy(current.temp_text, path, folder);
    current.temp_text[folder] = '\0';
    // Backup semantics open a folder too, so that it is refused as one; a
    // reparse point is opened itself, not what it leads to.
    HANDLE h = CreateFileW(current.path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                           FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return last_errno();
    int error = 0;
    *refused = refused_kind(h, links, &error);
    if (error != 0 || *refused != replace_refusal::none) {
        CloseHandle(h);
        return error;
    }
    return to_descriptor(h, _O_RDONLY, fd);
}

int replace_rewind(int fd)
{
    LARGE_INTEGER start = {};
    if (SetFilePointerEx(handle_of(fd), start, nullptr, FILE_BEGIN) == 0)
        return last_errno();
    // Taken in again: text-mode reading starts afresh.
    return adopt_descriptor(fd);
}

int replace_create(int *out)
{
    std::size_t folder = std::strlen(current.temp_text);
    for (int i = 0; i < TEMP_TRIES; i++) {
        next_temp_name(current.temp_text + folder);
        if (!to_wide(current.temp_text, current.temp))
            return ENAMETOOLONG;
        HANDLE h = CreateFileW(current.temp, GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
        if (h != INVALID_HANDLE_VALUE)
            return to_descriptor(h, _O_WRONLY, out);
        DWORD error = GetLastError();
        if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS)
            return errno_of(error);
    }
    return EEXIST;
}

const char *replace_temp_path()
{
    return current.temp_text;
}

int replace_commit(int in, int out, replace_step *step, int *kept)
{
    *kept = 0;
    *step = replace_step::flush;
    int error = FlushFileBuffers(handle_of(out)) != 0 ? 0 : last_errno();
    int closed = _close(out) == 0 ? 0 : runtime_errno();
    if (error == 0 && closed != 0) {
        *step = replace_step::close;
        error = closed;
    }
    _close(in);
    if (error == 0) {
        *step = replace_step::rename;
        if (MoveFileExW(current.temp, current.path,
                        MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) == 0)
            error = last_errno();
    }
    if (error != 0)
        *kept = remove_temp();
    return error;
}

int replace_abandon(int in, int out)
{
    _close(in);
    if (out < 0)
        return 0;
    _close(out);
    return remove_temp();
}
