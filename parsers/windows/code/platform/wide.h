// Windows: arguments and paths between UTF-16 and WTF-8, the UTF-8 form that
// also carries the unpaired surrogates a Windows name may hold, so that every
// name comes through unchanged.
#ifndef TOOL_WIDE_H
#define TOOL_WIDE_H

#include <cstddef>

// Writes the WTF-8 form of the NUL-terminated wide string to out, of room
// bytes, NUL-terminated. Returns the bytes written, NUL excluded, or -1 if
// it does not fit.
long wide_to_wtf8(const wchar_t *wide, char *out, std::size_t room);

// Writes the UTF-16 form of n bytes of WTF-8 at text to out, of room code
// units. A byte that starts no valid sequence becomes U+FFFD. Returns the
// code units written, or -1 if they do not fit.
long wtf8_to_wide(const char *text, std::size_t n, wchar_t *out, std::size_t room);

#endif
