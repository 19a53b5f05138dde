// What the programs ask of the operating system: the entry point and its
// arguments, the files named on the command line, and one line on standard
// error. system_posix.cpp and system_windows.cpp hold the two platforms'
// forms. Every function here that reports a failure returns 0 or an errno
// value; is_regular_file reports none (see there).
#ifndef TOOL_SYSTEM_H
#define TOOL_SYSTEM_H

#include <cstddef>

// The tool's own entry, called by the platform's main (or wmain) with the
// arguments as UTF-8 (WTF-8 on Windows, so that any name Windows can hold
// comes through unchanged).
int tool_main(int argc, char **argv);

// Opens path for reading into *fd, a descriptor for fdio.h, which reads it in
// text mode. On POSIX systems /dev/stdin, /dev/stdout, /dev/stderr, /dev/fd/N
// and /proc/self/fd/N name the inherited descriptor itself, used where it
// stands; a name whose descriptor was not open when the program started is
// EBADF, and a file opened here never takes descriptor 0, 1 or 2. A folder
// is EISDIR.
int open_input(const char *path, int *fd);

// Opens path for writing into *fd, a descriptor for fdio.h's text-mode
// writes, creating it if missing but emptying nothing, with the same
// descriptor names as open_input. On POSIX systems a new file takes the read
// and write permissions of the input open as like if that is a regular file
// (else 0666), masked by the umask; on Windows the folder's access rules
// apply. *inherited tells whether the descriptor was inherited. On a
// failure *failed, if given, is like where the call that failed was made on
// like (its mode could not be read), else -1.
int open_output(const char *path, int like, int *fd, bool *inherited, int *failed = nullptr);

// Sets *same when a and b are open on one file whose reading and writing
// would meet: the same regular file or the same FIFO. An identity that
// cannot be read is an error, never "not the same"; *failed, if given, is
// then the descriptor (a or b) whose identity it is.
int same_file(int a, int b, bool *same, int *failed = nullptr);

// True when fd is open on a regular file (on Windows, any file on disk); a
// file that cannot be examined counts as not regular. The answer only chooses
// how eolmend batches its writes, whole blocks or what each read brings, so
// a wrong "no" costs speed and never data.
bool is_regular_file(int fd);

// Empties the regular file open as fd; other kinds are left alone.
int empty_file(int fd);

// Closes fd; a failure is a write that failed late.
int close_file(int fd);

// The longest message write_error_line takes, in bytes before its line end:
// two escaped paths of the longest single argument Linux passes (128 KiB,
// each byte at most four once escaped) and the words around them.
constexpr std::size_t MESSAGE_ROOM = 2 * 4 * 128 * 1024 + 1024;

// Writes n bytes (at most MESSAGE_ROOM) of a finished message to standard
// error in one write, with the platform's line end after them; text has room
// for two more bytes. A Windows console takes it in pieces of 4096 UTF-16
// units, as wide text.
int write_error_line(char *text, std::size_t n);

// The reason for a failed call of the C runtime's stdio (the help and version
// text on standard output), given the errno it left: that errno, except on
// Windows where the runtime said EINVAL for a system error it has no errno
// for (a pipe whose reader left, an I/O error): there the system's error, in
// the words of every other failure.
int stdio_error(int error);

#endif
