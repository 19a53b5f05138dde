// eolmend's inner loops: a copy that leaves out each CR standing right before
// an LF, and, for Windows, a copy that writes each LF as CR LF. One portable loop, and on x86-64 an
// SSE2 loop (every such CPU has it) and an AVX2 loop chosen at run time where the CPU has AVX2.
#ifndef EOLMEND_DROP_CR_H
#define EOLMEND_DROP_CR_H

#include <cstddef>

// Copies src[0..n) to dst, which must not overlap it, leaving out every CR
// that stands right before an LF, and returns the count of bytes copied. A
// CR in the last place is copied: what follows it is unknown. Reads only
// src[0..n); writes nothing outside dst[0..n), and only the returned count of
// bytes there is meaningful. Runs the loop that copy_loop() names.
std::size_t copy_without_cr_before_lf(const char *src, std::size_t n, char *dst);

// The loops the copy can run. VECTOR_LOOPS (CMake) forces one: portable, sse2
// or avx2 (for a CPU that has it); by default the widest loop that the CPU
// runs is chosen, once. Off x86-64 there is only the portable loop.
enum class copy_loop { portable, sse2, avx2 };
copy_loop chosen_copy_loop();
const char *copy_loop_name(copy_loop loop);

// Each loop on its own, for tests and fuzzers; same contract as above.
std::size_t copy_without_cr_before_lf_portable(const char *src, std::size_t n, char *dst);

// Copies src[0..n) to dst with each LF written as CR LF, as Windows text mode
// writes it, while room bytes of dst hold them, and returns the count of
// bytes of src copied; *used is the count written to dst. It stops only at
// the end of src, with dst full, or at an LF when one byte of room is left.
// Reads only src[0..n); writes only dst[0..room). Runs the loop of the
// kind that chosen_copy_loop() names.
std::size_t copy_expanding_lf(const char *src, std::size_t n, char *dst, std::size_t room,
                              std::size_t *used);
std::size_t copy_expanding_lf_portable(const char *src, std::size_t n, char *dst, std::size_t room,
                                       std::size_t *used);

#if defined(__x86_64__)
#define EOLMEND_X86_LOOPS 1
std::size_t copy_expanding_lf_sse2(const char *src, std::size_t n, char *dst, std::size_t room,
                                   std::size_t *used);
// Only where cpu_has_avx2() says so.
std::size_t copy_expanding_lf_avx2(const char *src, std::size_t n, char *dst, std::size_t room,
                                   std::size_t *used);
std::size_t copy_without_cr_before_lf_sse2(const char *src, std::size_t n, char *dst);
// Only where cpu_has_avx2() says so.
std::size_t copy_without_cr_before_lf_avx2(const char *src, std::size_t n, char *dst);
bool cpu_has_avx2();
#endif

#endif
