// UTF-8, and the WTF-8 form that carries a Windows name's UTF-16 (unpaired
// surrogates included) through char strings. Pure conversions: no state, no
// system calls, built and tested on every platform. system_windows.cpp uses
// them for arguments, paths and console messages; message.cpp reads the
// characters of a path with utf8_sequence.
#ifndef TOOL_WTF8_H
#define TOOL_WTF8_H

#include <cstddef>

// Length of the UTF-8 sequence at p, of at most n bytes, and its code point
// in *cp; 0 where no valid sequence starts. Encoded surrogates (ED A0..BF)
// count, as WTF-8 has them: callers that want strict UTF-8 reject their code
// points.
std::size_t utf8_sequence(const unsigned char *p, std::size_t n, unsigned *cp);

// The WTF-8 form of the NUL-terminated UTF-16 string wide, NUL-terminated,
// in out of room bytes. Returns the bytes written, NUL excluded, or -1 if it
// does not fit. Unpaired surrogates become three-byte sequences.
long wide_to_wtf8(const wchar_t *wide, char *out, std::size_t room);

// The UTF-16 form of n bytes of WTF-8 at text, in out of room code units. A
// byte that starts no valid sequence becomes U+FFFD. Returns the code units
// written, or -1 if they do not fit.
long wtf8_to_wide(const char *text, std::size_t n, wchar_t *out, std::size_t room);

#endif
