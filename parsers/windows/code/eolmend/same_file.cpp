/*
 * Tells whether a path leads to the file already open by comparing the identities the system
 * keeps, volume and index on Windows, device and inode elsewhere, and separately turns down
 * directories as input.
 */
#include "same_file.h"

#include <cerrno>
#include <sys/stat.h>

#ifdef _WIN32
#include <io.h>
#include <windows.h>
#endif

int check_readable_file(std::FILE *in)
{
    struct stat st;
    if (fstat(fileno(in), &st) != 0)
        return errno;
    if (S_ISDIR(st.st_mode))
        return EISDIR;
    return 0;
}

#ifdef _WIN32

namespace {

// Use info only after true; the type test comes first, so pipes and consoles are never asked for
// an identity.
bool disk_file_identity(HANDLE h, BY_HANDLE_FILE_INFORMATION *info)
{
    return GetFileType(h) == FILE_TYPE_DISK && GetFileInformationByHandle(h, info) != 0 &&
           (info->dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

} // namespace

bool is_same_regular_file(std::FILE *in, const char *path)
{
    BY_HANDLE_FILE_INFORMATION a;
    BY_HANDLE_FILE_INFORMATION b;
    HANDLE in_handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(in)));
    if (!disk_file_identity(in_handle, &a))
        return false;
    // Access 0 asks for metadata only and OPEN_EXISTING creates nothing; backup semantics also
    // opens directories, which disk_file_identity then rejects.
    HANDLE out_handle = CreateFileA(path, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                    nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (out_handle == INVALID_HANDLE_VALUE)
        return false;
    // A file index is unique only within its volume, hence the serial number.
    bool same = disk_file_identity(out_handle, &b) &&
                a.dwVolumeSerialNumber == b.dwVolumeSerialNumber &&
                a.nFileIndexHigh == b.nFileIndexHigh && a.nFileIndexLow == b.nFileIndexLow;
    CloseHandle(out_handle);
    return same;
}

#else

bool is_same_regular_file(std::FILE *in, const char *path)
{
    struct stat a;
    struct stat b;
    if (fstat(fileno(in), &a) != 0 || !S_ISREG(a.st_mode))
        return false;
    // A path that does not exist yet fails here and counts as different.
    if (stat(path, &b) != 0 || !S_ISREG(b.st_mode))
        return false;
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

#endif
