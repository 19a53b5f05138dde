// Windows errors in the words the tools use on every platform: each becomes
// the errno value closest to it, so that a failure says what it says on
// Linux (strerror's text). Used by the descriptor I/O here and by the
// system calls of os/system_windows.cpp.
#ifndef TOOL_WINDOWS_ERROR_H
#define TOOL_WINDOWS_ERROR_H

#include <windows.h>

// The errno value closest to a Windows error; EIO for one without a closer
// match (NO_ERROR too: a call that failed without saying why).
int errno_of(DWORD error);

// errno_of(GetLastError()), right after a Windows call that failed.
int last_errno();

// The reason for a C runtime call that failed: errno, except where the
// runtime had no errno for the Windows error underneath and said EINVAL
// (an I/O error, a pipe whose reader left): then that error, which the
// runtime keeps in _doserrno, through errno_of. Never 0.
int runtime_errno();

// Clears errno and _doserrno before a C runtime call whose failure
// runtime_call_errno then reads.
void clear_runtime_errors();

// The reason for a C runtime call that failed after clear_runtime_errors:
// the Windows error the runtime kept in _doserrno, through errno_of, or,
// where the failure was the runtime's own (a full descriptor table), its
// errno. Never 0.
int runtime_call_errno();

#endif
