// LF written as CR LF: the expansion of Windows text-mode writes
// (io/text_mode.cpp). One SSE2 loop on x86-64, a byte loop elsewhere.
#ifndef TOOL_EXPAND_LF_H
#define TOOL_EXPAND_LF_H

#include <cstddef>

// Copies src[0..n) to dst, which has room for 2 * n bytes and must not
// overlap it, with each LF as CR LF; returns the count written.
std::size_t expand_lf(const char *src, std::size_t n, char *dst);

// The byte loop on its own, for tests; same contract.
std::size_t expand_lf_portable(const char *src, std::size_t n, char *dst);

#endif
