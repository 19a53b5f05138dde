// Reading and writing descriptors in the C library's text mode: read and
// write on POSIX systems, where nothing is translated; _read and _write on
// Windows, where the runtime reads CR LF as LF, ends reading at a Ctrl-Z and
// writes LF as CR LF. The tools' cores do all their I/O through these, so
// that tests and fuzzers can hand them descriptors of their own. Each
// returns 0 or an errno value.
#ifndef TOOL_FDIO_H
#define TOOL_FDIO_H

#include <cstddef>

// Reads up to n bytes into buf and returns as soon as some have come, as a
// pipe's short read does; *got is the count, 0 at the end of the input. An
// interrupted read is retried.
int read_some(int fd, char *buf, std::size_t n, std::size_t *got);

// Writes all n bytes at p, going on after short and interrupted writes. A
// write that takes nothing is ENOSPC.
int write_all(int fd, const char *p, std::size_t n);

// Makes later reads of fd deliver the file's bytes as they are, with no
// line-end translation (binary mode on Windows; nothing to do elsewhere).
void read_untranslated(int fd);

// Makes later writes of fd go out as given, with no line-end translation
// (binary mode on Windows), and sets *expand when the caller must from now
// on write each LF as CR LF itself to keep the bytes that text mode wrote:
// true on Windows for a descriptor that was in text mode, never on POSIX
// systems, where nothing was translated. On failure fd is left as it was
// and *expand is false.
int write_untranslated(int fd, bool *expand);

#endif
