// Opening the files named on a command line, and what eolmend must know of
// them before it writes: the checks are made on the open descriptors, never
// on a path looked up again.
#ifndef TOOL_FILES_H
#define TOOL_FILES_H

// Opens path for reading in the C runtime's text mode and stores the
// descriptor in *fd. On POSIX systems /dev/stdin, /dev/stdout, /dev/stderr,
// /dev/fd/N and /proc/self/fd/N name the inherited descriptor itself, used
// where it stands. Returns 0, or an errno value (EISDIR for a directory).
int open_input(const char *path, int *fd);

// Opens path for writing in text mode, creating it if missing but emptying
// nothing, with the same descriptor names as open_input. *inherited tells
// whether the descriptor was inherited. Returns 0, or an errno value.
int open_output(const char *path, int *fd, bool *inherited);

// True when a and b are open on one and the same regular file.
bool same_regular_file(int a, int b);

// True when fd is open on a regular file.
bool is_regular_file(int fd);

// Empties the regular file open as fd; other kinds are left alone. Returns 0,
// or an errno value.
int empty_file(int fd);

// Closes fd. Returns 0, or an errno value (a write that failed late).
int close_file(int fd);

#endif
