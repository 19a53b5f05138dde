// Reading and writing descriptors in text mode, the tools' only file I/O. On
// POSIX systems that is read and write: text mode translates nothing there.
// On Windows the descriptors are in binary mode and fdio_windows.cpp does
// text mode itself (text_mode.h): CR LF read as LF, reading ended at a
// Ctrl-Z, LF written as CR LF; a character device (a console, NUL) keeps the
// runtime's own text mode. The tools' cores do all their I/O through these,
// so that tests and fuzzers can hand them descriptors of their own.
// read_some and write_all return 0 or an errno value.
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
// line-end translation (nothing to do on POSIX systems).
void read_untranslated(int fd);

// True where fd's text mode is done by text_mode.h (on Windows, for every
// descriptor but a character device's), so that a copy may take its bytes
// untranslated and do text mode in a pass of its own (bytes/text_mend.h).
// Never on POSIX systems, where text mode translates nothing.
bool own_text_mode(int fd);

// Only where own_text_mode(fd): read_some and write_all with no translation.
// The read delivers first the byte that text mode's reads hold back, if any,
// and nothing once they have met a Ctrl-Z (text_mode.h:
// read_text_untranslated).
int read_some_untranslated(int fd, char *buf, std::size_t n, std::size_t *got);
int write_all_untranslated(int fd, const char *p, std::size_t n);

#endif
