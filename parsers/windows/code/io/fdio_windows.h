// What system_windows.cpp tells the Windows descriptor I/O of fdio.h.
#ifndef TOOL_FDIO_WINDOWS_H
#define TOOL_FDIO_WINDOWS_H

// Takes fd, a C runtime descriptor just made from a handle, into fdio.h's
// reads and writes: a character device (a console, NUL) in the runtime's own
// text mode, anything else in binary mode under text_mode.h. Returns 0 or
// an errno value: EMFILE for a descriptor past those this file keeps state
// for.
int adopt_descriptor(int fd);

#endif
