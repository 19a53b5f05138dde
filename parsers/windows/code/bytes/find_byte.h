// Searches that go at vector speed on every platform: SSE2 loops on x86-64
// (part of every such CPU), where the C runtime's memchr may go a byte at a
// time (Wine's msvcrt does), and memchr elsewhere.
#ifndef TOOL_FIND_BYTE_H
#define TOOL_FIND_BYTE_H

#include <cstddef>

// The first c in [p, end), or nullptr. Reads nothing outside it.
const char *find_byte(const char *p, const char *end, char c);

// The first LF in [p, end) that is followed by '0' inside the range, or
// nullptr: zeroscan's search for the lines that may start a count line. In a
// report they are few, so a block of lines is passed over at once. Reads
// nothing outside the range.
const char *find_lf_before_zero(const char *p, const char *end);

#endif
