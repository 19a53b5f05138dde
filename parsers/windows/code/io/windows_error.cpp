/*
 * Maps failures to errno values through the one switch in errno_of; the three readers below differ
 * in which of the thread's error values they consult, GetLastError, errno or _doserrno, and in
 * what order.
 */
#include "io/windows_error.h"

#include <cerrno>
#include <cstdlib>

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
    case ERROR_FILE_TOO_LARGE:
        return EFBIG;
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
    case ERROR_INVALID_HANDLE:
        return EBADF;
    // A write to a pipe whose reader has gone: ERROR_NO_DATA on Windows,
    // ERROR_PIPE_NOT_CONNECTED under Wine.
    case ERROR_BROKEN_PIPE:
    case ERROR_NO_DATA:
    case ERROR_PIPE_NOT_CONNECTED:
        return EPIPE;
    default:
        return EIO;
    }
}

int last_errno()
{
    return errno_of(GetLastError());
}

int runtime_errno()
{
    int error = errno;
    unsigned long system_error = _doserrno;
    // _doserrno counts only beside EINVAL: with ERROR_NO_DATA there the result is EPIPE, while
    // EACCES is returned as it stands, whatever _doserrno holds.
    if (error == EINVAL && system_error != 0)
        return errno_of(system_error);
    // A failure is never "no error".
    return error != 0 ? error : EIO;
}

void clear_runtime_errors()
{
    errno = 0;
    _doserrno = 0;
}

int runtime_call_errno()
{
    // Unlike in runtime_errno, a nonzero _doserrno wins over any errno, so one left by an earlier
    // call would hide this call's reason; hence the clearing beforehand.
    unsigned long system_error = _doserrno;
    if (system_error != 0)
        return errno_of(system_error);
    return errno != 0 ? errno : EIO;
}
