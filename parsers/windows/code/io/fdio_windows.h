// What system_windows.cpp tells the Windows descriptor I/O of fdio.h, and
// the handle calls both share.
#ifndef TOOL_FDIO_WINDOWS_H
#define TOOL_FDIO_WINDOWS_H

#include <cstddef>
#include <windows.h>

// Takes fd, a C runtime descriptor just made from a handle, into fdio.h's
// reads and writes: a character device (a console, NUL) in the runtime's own
// text mode, anything else in binary mode under text_mode.h. Returns 0 or
// an errno value: EMFILE for a descriptor past those this file keeps state
// for.
int adopt_descriptor(int fd);

// Hands the handle h over to the C runtime as a descriptor for fdio.h
// (flags: _O_RDONLY or _O_WRONLY) and adopts it, into *fd. The runtime asks
// the handle's type first: a failure there is the system's error, and only a
// full descriptor table is the runtime's own EMFILE. h is closed on failure.
int adopt_handle(HANDLE h, int flags, int *fd);

// Closes fd, a descriptor adopt_descriptor took, and forgets it. Returns 0,
// the runtime's errno, or EBADF for a descriptor not adopted or already
// closed, which then reaches no runtime call.
int close_descriptor(int fd);

// The handle under the adopted descriptor fd; INVALID_HANDLE_VALUE for one
// not adopted or closed, which the Windows calls then refuse.
HANDLE handle_of(int fd);

// The handle's file type; FILE_TYPE_UNKNOWN with *error set if it cannot be
// told, else *error is 0.
DWORD file_type(HANDLE h, int *error);

// Writes all n bytes at p to the file or pipe h, going on after short
// writes. Returns 0 or an errno value; a write that takes nothing is ENOSPC.
int write_handle(HANDLE h, const char *p, std::size_t n);

#endif
