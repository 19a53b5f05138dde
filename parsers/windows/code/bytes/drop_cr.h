// The rule that both tools need: leave out each CR that stands right before
// an LF. eolmend's repair is built on it, and on Windows it is how text mode
// reads CR LF as LF. One portable loop; on x86-64 an SSE2 loop (every such
// CPU has it) and an AVX2 loop, chosen once where the CPU has AVX2
// (drop_cr_x86.cpp).
#ifndef TOOL_DROP_CR_H
#define TOOL_DROP_CR_H

#include "bytes/vector.h"

#include <cstddef>

// Copies src[0..n) to dst, leaving out every CR that stands right before an
// LF, and returns the count of bytes copied. A CR in the last place is
// copied: what follows it is unknown. dst may be src itself, for a copy in
// place, but must not otherwise overlap it. Reads only src[0..n); writes
// nothing outside dst[0..n), and only the returned count of bytes there is
// meaningful. Runs the loop that chosen_copy_loop() names.
std::size_t copy_without_cr_before_lf(const char *src, std::size_t n, char *dst);

// The loops the copy can run. VECTOR_LOOPS (CMake) forces one: portable, sse2
// or avx2 (for a CPU that has it); by default the widest loop that the CPU
// runs is chosen, once: avx512 where it has AVX-512 VBMI2. Where vector.h builds no x86 loops there
// is only the portable loop.
enum class copy_loop { portable, sse2, avx2, avx512 };
copy_loop chosen_copy_loop();
const char *copy_loop_name(copy_loop loop);

// Each loop on its own, for tests and fuzzers; same contract as above.
std::size_t copy_without_cr_before_lf_portable(const char *src, std::size_t n, char *dst);

#ifdef TOOL_VECTOR_X86
std::size_t copy_without_cr_before_lf_sse2(const char *src, std::size_t n, char *dst);
// Only where cpu_has_avx2() (vector.h) says so.
std::size_t copy_without_cr_before_lf_avx2(const char *src, std::size_t n, char *dst);
// Only where cpu_has_avx512_vbmi2() (vector.h) says so.
std::size_t copy_without_cr_before_lf_avx512(const char *src, std::size_t n, char *dst);
#endif

#endif
