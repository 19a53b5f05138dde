// A search for one byte that goes at vector speed on every platform: an SSE2
// loop on x86-64 (part of every such CPU), where the C runtime's memchr may
// go a byte at a time (Wine's msvcrt does), and memchr elsewhere.
#ifndef TOOL_FIND_BYTE_H
#define TOOL_FIND_BYTE_H

#include <cstddef>

// The first c in [p, end), or nullptr. Reads nothing outside it.
const char *find_byte(const char *p, const char *end, char c);

#endif
