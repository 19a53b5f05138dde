// Reading and writing descriptors in the C library's text mode: read and
// write on POSIX systems, where nothing is translated; _read and _write on
// Windows, where the runtime reads CR LF as LF, ends reading at a Ctrl-Z and
// writes LF as CR LF. The tools' cores do all their I/O through these three,
// so that tests and fuzzers can hand them descriptors of their own.
#ifndef TOOL_FDIO_H
#define TOOL_FDIO_H

#include <cstddef>

// Reads up to n bytes into buf and returns as soon as some have come, as a
// pipe's short read does. Returns the count, 0 at the end of the input, or -1
// with errno set when the read fails. An interrupted read is retried.
long read_some(int fd, char *buf, std::size_t n);

// Writes all n bytes at p. Returns 0, or the errno value of the failure.
int write_all(int fd, const char *p, std::size_t n);

// Makes later reads of fd deliver the file's bytes as they are, with no
// line-end translation (binary mode on Windows; nothing to do elsewhere).
void read_untranslated(int fd);

#endif
