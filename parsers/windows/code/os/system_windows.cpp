// The programs on Windows: the command line as UTF-16 (wmain, linked with
// -municode) handed on as WTF-8, files opened through the wide API and then
// used as C runtime descriptors through fdio.h, and standard error through
// the console's wide API. Checks are made on the open handles themselves.
#include "io/fdio_windows.h"
#include "io/windows_error.h"
#include "os/runtime_check.h"
#include "os/system.h"
#include "os/wtf8.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <fcntl.h>
#include <io.h>
#include <windows.h>

// Paths are opened as typed: the runtime must not expand * and ?.
extern "C" {
int _dowildcard = 0;
}

namespace {

// A Windows command line holds at most 32767 UTF-16 units, each at most three
// bytes of WTF-8, and at most one argument per two units.
constexpr std::size_t ARG_TEXT_ROOM = 3 * 32768 + 32768;
constexpr std::size_t ARG_COUNT_ROOM = 32768 / 2 + 2;
char arg_text[ARG_TEXT_ROOM];
char *args[ARG_COUNT_ROOM];

// Room for the longest path Windows accepts, in UTF-16 units.
constexpr std::size_t PATH_ROOM = 32768;
wchar_t wide_path[PATH_ROOM];

// A message written before tool_main runs: the program's file name as WTF-8
// and a few words.
char early_message[3 * PATH_ROOM + 256];

// A message for the console as UTF-16: at most a unit per byte, its line
// end included.
wchar_t wide_message[MESSAGE_ROOM + 2];

// Up to Windows 7, WriteConsoleW copies its text into a 64 KiB heap that
// all console calls of the process share, and fails with
// ERROR_NOT_ENOUGH_MEMORY when less of it is free (WriteConsole's page in
// the Windows SDK documentation of that time; CPython issues 11395 and
// 121940); Windows 8's console driver has no such heap. 4096 units (8 KiB)
// is a conservative piece well inside it, not a measured limit.
constexpr DWORD CONSOLE_PIECE = 4096;

const DWORD SHARE_ALL = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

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

// Reads the identity of the pipe h into *id; false where it has none. Under
// Wine a Linux FIFO is a pipe handle that answers FileIdInfo with its device
// and inode; Wine's anonymous pipes answer ERROR_INVALID_FUNCTION. An id of
// all zeros names nothing.
bool pipe_id(HANDLE h, FILE_ID_INFO *id)
{
    if (GetFileInformationByHandleEx(h, FileIdInfo, id, sizeof *id) == 0)
        return false;
    for (unsigned char byte : id->FileId.Identifier) {
        if (byte != 0)
            return true;
    }
    return false;
}

// Writes n units at text to the console h, in pieces it accepts, never
// splitting a surrogate pair.
int write_console(HANDLE h, const wchar_t *text, std::size_t n)
{
    while (n > 0) {
        DWORD piece = n > CONSOLE_PIECE ? CONSOLE_PIECE : static_cast<DWORD>(n);
        if (piece < n && text[piece - 1] >= 0xd800 && text[piece - 1] <= 0xdbff)
            piece--;
        DWORD written = 0;
        if (WriteConsoleW(h, text, piece, &written, nullptr) == 0)
            return last_errno();
        if (written == 0 || written > piece)
            return EIO;
        text += written;
        n -= written;
    }
    return 0;
}

// Writes "tool: text" on standard error before tool_main, which holds the
// tool's name, has run: the name is that of the program's own file, less
// its folder and ".exe". Returns 2, the usage status.
int fail_early(const char *text)
{
    DWORD units = GetModuleFileNameW(nullptr, wide_path, PATH_ROOM);
    // A name that cannot be read, or was cut short, is left out.
    units = units < PATH_ROOM ? units : 0;
    wide_path[units] = 0;
    wchar_t *name = wide_path;
    for (wchar_t *p = wide_path; *p != 0; p++) {
        if (*p == L'\\' || *p == L'/')
            name = p + 1;
    }
    std::size_t length = std::wcslen(name);
    if (length > 4 && _wcsicmp(name + length - 4, L".exe") == 0)
        name[length - 4] = 0;
    long used = wide_to_wtf8(name, early_message, 3 * PATH_ROOM);
    std::size_t n = used > 0 ? static_cast<std::size_t>(used) : 0;
    if (n > 0) {
        std::memcpy(early_message + n, ": ", 2);
        n += 2;
    }
    std::size_t text_length = std::strlen(text);
    std::memcpy(early_message + n, text, text_length);
    write_error_line(early_message, n + text_length);
    return 2;
}

} // namespace

void __cdecl return_from_runtime_check(const wchar_t *, const wchar_t *, const wchar_t *, unsigned,
                                       std::uintptr_t)
{
}

int wmain(int argc, wchar_t **wargv)
{
    // First of all: from here on no runtime check ends the tool in silence.
    _set_invalid_parameter_handler(return_from_runtime_check);
    // Windows passes at most 32767 units, so neither limit is ever reached;
    // the checks guard the fixed buffers all the same.
    if (argc < 0 || static_cast<std::size_t>(argc) >= ARG_COUNT_ROOM)
        return fail_early("command line too long");
    std::size_t used = 0;
    for (int i = 0; i < argc; i++) {
        long n = wide_to_wtf8(wargv[i], arg_text + used, ARG_TEXT_ROOM - used);
        if (n < 0)
            return fail_early("command line too long");
        args[i] = arg_text + used;
        used += static_cast<std::size_t>(n) + 1;
    }
    args[argc] = nullptr;
    return tool_main(argc, args);
}

int open_input(const char *path, int *fd)
{
    if (!to_wide_path(path))
        return ENAMETOOLONG;
    // Backup semantics open a folder too, so that it can be named as one.
    HANDLE h = CreateFileW(wide_path, GENERIC_READ, SHARE_ALL, nullptr, OPEN_EXISTING,
                           FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return last_errno();
    if (is_directory(h)) {
        CloseHandle(h);
        return EISDIR;
    }
    return adopt_handle(h, _O_RDONLY, fd);
}

int open_output(const char *path, int, int *fd, bool *inherited, int *failed)
{
    // Only the path's own calls are made here.
    if (failed != nullptr)
        *failed = -1;
    // A new file takes the folder's access rules, as Windows programs' do.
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
    return adopt_handle(h, _O_WRONLY, fd);
}

int same_file(int a, int b, bool *same, int *failed)
{
    *same = false;
    int ignored = -1;
    int *which = failed != nullptr ? failed : &ignored;
    HANDLE ha = handle_of(a);
    HANDLE hb = handle_of(b);
    int error = 0;
    *which = a;
    DWORD type_a = file_type(ha, &error);
    if (error != 0)
        return error;
    *which = b;
    DWORD type_b = file_type(hb, &error);
    if (error != 0)
        return error;
    // Two pipe handles are one stream only where both carry the same id: one
    // FIFO, which would read back its own output for ever. A pipe without an
    // id is another stream (a named pipe opened twice is two instances), so
    // it is never refused.
    if (type_a == FILE_TYPE_PIPE && type_b == FILE_TYPE_PIPE) {
        FILE_ID_INFO ia;
        FILE_ID_INFO ib;
        *same = pipe_id(ha, &ia) && pipe_id(hb, &ib) &&
                ia.VolumeSerialNumber == ib.VolumeSerialNumber &&
                std::memcmp(&ia.FileId, &ib.FileId, sizeof ia.FileId) == 0;
        return 0;
    }
    // Otherwise only files on disk are read back.
    if (type_a != FILE_TYPE_DISK || type_b != FILE_TYPE_DISK)
        return 0;
    BY_HANDLE_FILE_INFORMATION ia;
    BY_HANDLE_FILE_INFORMATION ib;
    *which = a;
    if (GetFileInformationByHandle(ha, &ia) == 0)
        return last_errno();
    *which = b;
    if (GetFileInformationByHandle(hb, &ib) == 0)
        return last_errno();
    *same = ia.dwVolumeSerialNumber == ib.dwVolumeSerialNumber &&
            ia.nFileIndexHigh == ib.nFileIndexHigh && ia.nFileIndexLow == ib.nFileIndexLow;
    return 0;
}

bool is_regular_file(int fd)
{
    return GetFileType(handle_of(fd)) == FILE_TYPE_DISK;
}

int empty_file(int fd)
{
    HANDLE h = handle_of(fd);
    int error = 0;
    if (file_type(h, &error) != FILE_TYPE_DISK)
        return error;
    LARGE_INTEGER size = {};
    if (GetFileSizeEx(h, &size) == 0)
        return last_errno();
    if (size.QuadPart == 0)
        return 0;
    LARGE_INTEGER start = {};
    if (SetFilePointerEx(h, start, nullptr, FILE_BEGIN) == 0 || SetEndOfFile(h) == 0)
        return last_errno();
    return 0;
}

int close_file(int fd)
{
    return close_descriptor(fd);
}

int write_error_line(char *text, std::size_t n)
{
    text[n] = '\r';
    text[n + 1] = '\n';
    n += 2;
    HANDLE h = GetStdHandle(STD_ERROR_HANDLE);
    if (h == nullptr || h == INVALID_HANDLE_VALUE)
        return EBADF;
    DWORD mode = 0;
    if (GetConsoleMode(h, &mode) == 0)
        return write_handle(h, text, n);
    long units = wtf8_to_wide(text, n, wide_message, MESSAGE_ROOM + 2);
    return units < 0 ? E2BIG : write_console(h, wide_message, static_cast<std::size_t>(units));
}

int stdio_error(int error)
{
    errno = error;
    return runtime_errno();
}
