// Replacing a file on Windows: the file is opened without following a
// reparse point and checked on its handle, shared for reading only while it
// is read, so that no one writes it meanwhile; the replacement, made with
// CREATE_NEW and shared with no one, is flushed (FlushFileBuffers) and moved
// over the file with MoveFileExW, replacing it and writing through. The file
// must be closed for the move: Windows replaces no open file. The
// replacement takes the file's access rules (its DACL, inherited entries
// inherited again), its attributes, and must have its owner and group.
// The security calls are ADVAPI32's, loaded only here: loading it at every
// start cost each run of eolmend.exe 3 ms under Wine.
#include "io/fdio_windows.h"
#include "io/windows_error.h"
#include "os/replace.h"
#include "os/temp_name.h"
#include "os/wtf8.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <aclapi.h>

namespace {

// Room for the longest path Windows accepts, in UTF-16 units, and for the
// same path as WTF-8.
constexpr std::size_t PATH_ROOM = 32768;
constexpr std::size_t TEXT_ROOM = 3 * PATH_ROOM;

constexpr int TEMP_TRIES = 100;

struct replacing {
    wchar_t path[PATH_ROOM];
    wchar_t temp[PATH_ROOM];
    char temp_text[TEXT_ROOM + TEMP_NAME_LENGTH + 1];
    DWORD attributes; // the file's, as its handle showed them
    // The file's owner, group and DACL, in security (LocalFree'd).
    PSID owner;
    PSID group;
    PACL dacl;
    PSECURITY_DESCRIPTOR security;
} current;

// The attributes a replacement keeps.
const DWORD KEPT_ATTRIBUTES = FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_HIDDEN |
                              FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;

// ADVAPI32's calls, once loaded.
struct security_calls {
    decltype(&GetSecurityInfo) get_info;
    decltype(&SetSecurityInfo) set_info;
    decltype(&GetSecurityDescriptorControl) get_control;
    decltype(&EqualSid) equal_sid;
} calls;

// The address of name in module, as the function type T (by way of a
// function pointer without parameters, the cast compilers accept).
template <typename T> bool find_call(HMODULE module, const char *name, T *call)
{
    *call = reinterpret_cast<T>(reinterpret_cast<void (*)()>(GetProcAddress(module, name)));
    return *call != nullptr;
}

// Loads ADVAPI32.dll from the system folder only, never from the current
// or the program's folder, where another file of that name could stand.
int load_security_calls()
{
    if (calls.equal_sid != nullptr)
        return 0;
    HMODULE module = LoadLibraryExW(L"advapi32.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    if (module == nullptr)
        return last_errno();
    security_calls found = {};
    if (!find_call(module, "GetSecurityInfo", &found.get_info) ||
        !find_call(module, "SetSecurityInfo", &found.set_info) ||
        !find_call(module, "GetSecurityDescriptorControl", &found.get_control) ||
        !find_call(module, "EqualSid", &found.equal_sid))
        return last_errno();
    calls = found;
    return 0;
}

void forget_security()
{
    if (current.security != nullptr)
        LocalFree(current.security);
    current.security = nullptr;
}

// Reads the owner, group and DACL of the open file h.
int read_security(HANDLE h)
{
    DWORD error = calls.get_info(
        h, SE_FILE_OBJECT,
        OWNER_SECURITY_INFORMATION | GROUP_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION,
        &current.owner, &current.group, &current.dacl, nullptr, &current.security);
    if (error != ERROR_SUCCESS) {
        current.security = nullptr;
        return errno_of(error);
    }
    return 0;
}

// Gives the replacement h the file's owner and group, or fails: Windows
// lets no one but a backup operator give away a file.
int check_owner(HANDLE h)
{
    PSID owner = nullptr;
    PSID group = nullptr;
    PSECURITY_DESCRIPTOR security = nullptr;
    DWORD error =
        calls.get_info(h, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION | GROUP_SECURITY_INFORMATION,
                       &owner, &group, nullptr, nullptr, &security);
    if (error != ERROR_SUCCESS)
        return errno_of(error);
    bool same =
        owner != nullptr && current.owner != nullptr && calls.equal_sid(owner, current.owner) &&
        (group == current.group ||
         (group != nullptr && current.group != nullptr && calls.equal_sid(group, current.group)));
    LocalFree(security);
    return same ? 0 : EPERM;
}

// Gives the replacement h the file's DACL, protected from inheritance as
// the file's was, and its attributes.
int copy_access(HANDLE h)
{
    SECURITY_DESCRIPTOR_CONTROL control = 0;
    DWORD revision = 0;
    if (calls.get_control(current.security, &control, &revision) == 0)
        return last_errno();
    SECURITY_INFORMATION what =
        DACL_SECURITY_INFORMATION |
        ((control & SE_DACL_PROTECTED) != 0 ? PROTECTED_DACL_SECURITY_INFORMATION
                                            : UNPROTECTED_DACL_SECURITY_INFORMATION);
    DWORD error = calls.set_info(h, SE_FILE_OBJECT, what, nullptr, nullptr, current.dacl, nullptr);
    if (error != ERROR_SUCCESS)
        return errno_of(error);
    FILE_BASIC_INFO basic = {};
    basic.FileAttributes = current.attributes & KEPT_ATTRIBUTES;
    if (basic.FileAttributes == 0)
        basic.FileAttributes = FILE_ATTRIBUTE_NORMAL;
    return SetFileInformationByHandle(h, FileBasicInfo, &basic, sizeof basic) != 0 ? 0
                                                                                   : last_errno();
}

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
    write_temp_name(
        static_cast<unsigned long long>(GetCurrentProcessId()) * 0x9e3779b97f4a7c15ull ^
            static_cast<unsigned long long>(now.QuadPart) ^
            (static_cast<unsigned long long>(time.dwHighDateTime) << 32 | time.dwLowDateTime) ^
            ++count << 52,
        p);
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
    current.attributes = info.dwFileAttributes;
    return replace_refusal::none;
}

// Marks the replacement open as h to be deleted when its last handle
// closes (remove), or no longer (!remove): a program ended by Ctrl-C or
// killed leaves none behind.
bool delete_on_close(HANDLE h, bool remove)
{
    FILE_DISPOSITION_INFO disposition = {};
    disposition.DeleteFile = remove ? TRUE : FALSE;
    return SetFileInformationByHandle(h, FileDispositionInfo, &disposition, sizeof disposition) !=
           0;
}

// Removes the replacement, unless closing it has already done so.
int remove_temp()
{
    if (DeleteFileW(current.temp) != 0)
        return 0;
    DWORD error = GetLastError();
    return error == ERROR_FILE_NOT_FOUND ? 0 : errno_of(error);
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
    forget_security();
    if (error == 0 && *refused == replace_refusal::none)
        error = load_security_calls();
    if (error == 0 && *refused == replace_refusal::none)
        error = read_security(h);
    if (error != 0 || *refused != replace_refusal::none) {
        CloseHandle(h);
        return error;
    }
    error = adopt_handle(h, _O_RDONLY, fd);
    if (error != 0)
        forget_security();
    return error;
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
        HANDLE h = CreateFileW(current.temp, GENERIC_WRITE | READ_CONTROL | WRITE_DAC | DELETE, 0,
                               nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (h != INVALID_HANDLE_VALUE) {
            // Where the mark cannot be set, an end by a kill leaves the
            // replacement, as it does on POSIX systems; no data hangs on it.
            delete_on_close(h, true);
            return adopt_handle(h, _O_WRONLY, out);
        }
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
    HANDLE h = handle_of(out);
    *step = replace_step::owner;
    int error = check_owner(h);
    if (error == 0) {
        *step = replace_step::mode;
        error = copy_access(h);
    }
    if (error == 0) {
        *step = replace_step::flush;
        error = FlushFileBuffers(h) != 0 ? 0 : last_errno();
    }
    // Kept once it is closed, for the move.
    if (error == 0 && !delete_on_close(h, false))
        error = last_errno();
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
    forget_security();
    return error;
}

int replace_abandon(int in, int out)
{
    forget_security();
    _close(in);
    if (out < 0)
        return 0;
    _close(out);
    return remove_temp();
}
