// Text that the programs show or hand to the system: one-line messages on
// standard error, help on standard output, and the WTF-8 form that carries a
// Windows name's UTF-16 through char strings. Portable code, built and
// tested on every platform.
#ifndef TOOL_TEXT_H
#define TOOL_TEXT_H

#include <cstddef>

// Length of the UTF-8 sequence at p, of at most n bytes, and its code point
// in *cp; 0 where no valid sequence starts. Encoded surrogates (ED A0..BF)
// count, as WTF-8 has them: callers that want strict UTF-8 reject their code
// points.
std::size_t utf8_sequence(const unsigned char *p, std::size_t n, unsigned *cp);

// Messages "tool: subject: reason", built in a fixed buffer and written in
// one write, so that other writers to the same log cannot split them.
void message_start(const char *tool);

// Appends text as it is.
void message_text(const char *text);

// Appends a path so that the message stays one line of valid UTF-8 that
// cannot drive a terminal: \n, \r and \t, and \xHH for the other C0
// controls, DEL, the C1 controls (raw or as UTF-8) and every byte that is not
// part of a valid UTF-8 character (lone surrogates included). Other
// characters show as typed.
void message_path(const char *path);

// Ends the line and writes the message.
int message_send();

// Prints text on standard output, for --help and --version. Returns the exit
// status: 0, or 1 after a message if it could not all be written.
int print_text(const char *tool, const char *text);

// The WTF-8 form of the NUL-terminated UTF-16 string wide, NUL-terminated,
// in out of room bytes. Returns the bytes written, NUL excluded, or -1 if it
// does not fit. Unpaired surrogates become three-byte sequences.
long wide_to_wtf8(const wchar_t *wide, char *out, std::size_t room);

// The UTF-16 form of n bytes of WTF-8 at text, in out of room code units. A
// byte that starts no valid sequence becomes U+FFFD. Returns the code units
// written, or -1 if they do not fit.
long wtf8_to_wide(const char *text, std::size_t n, wchar_t *out, std::size_t room);

#endif
