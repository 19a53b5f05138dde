// Searches that go at vector speed on every platform: SSE2 loops on x86-64
// (part of every such CPU), where the C runtime's memchr may go a byte at a
// time (Wine's msvcrt does), and memchr elsewhere; the line-start search
// also in AVX2, where the CPU has it.
#ifndef TOOL_FIND_BYTE_H
#define TOOL_FIND_BYTE_H

#include "bytes/vector.h"

#include <cstddef>

// The first c in [p, end), or nullptr. Reads nothing outside it.
const char *find_byte(const char *p, const char *end, char c);

// The first byte in [p, end) that is a or b, or nullptr: one pass where two
// searches would take two. Reads nothing outside the range.
const char *find_either_byte(const char *p, const char *end, char a, char b);

// The first LF in [p, end) that is followed by '0' inside the range, or
// nullptr: zeroscan's search for the lines that may start a count line. In a
// report they are few, so a block of lines is passed over at once. Reads
// nothing outside the range. Runs the loop chosen as the CR rule's is
// (drop_cr.h: chosen_copy_loop), once.
const char *find_lf_before_zero(const char *p, const char *end);

// Each loop on its own, for tests and bench/; same contract. The portable
// one takes each LF in turn.
const char *find_lf_before_zero_portable(const char *p, const char *end);
#ifdef TOOL_VECTOR_X86
const char *find_lf_before_zero_sse2(const char *p, const char *end);
// Only where cpu_has_avx2() (vector.h) says so.
const char *find_lf_before_zero_avx2(const char *p, const char *end);
// Only where cpu_has_avx512_vbmi2() (vector.h) says so.
const char *find_lf_before_zero_avx512(const char *p, const char *end);
#endif

#endif
