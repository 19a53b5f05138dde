// eolmend's Windows column in one pass over the bytes of the file: text-mode
// reading (the input ends at its first Ctrl-Z, CR LF is read as LF), the CR
// rule (a CR before an LF is left out; CR CR at the end of the input becomes
// LF) and text-mode writing (LF as CR LF), fused. On the file's bytes that
// comes to: an LF with no CR before it becomes CR LF; a CR that stands
// between a CR and an LF is left out; a last CR that follows a CR becomes
// LF; every other byte stays. The same output as the three passes one
// after the other (tests/unit/text_mend_test.cpp holds them side by side).
// One portable loop; on x86-64 an SSE2, an AVX2 and an AVX-512 VBMI2 loop,
// chosen as the CR rule's loops are (drop_cr.h: chosen_copy_loop).
#ifndef TOOL_TEXT_MEND_H
#define TOOL_TEXT_MEND_H

#include "bytes/drop_cr.h"
#include "bytes/vector.h"

#include <cstddef>

// What the pass carries from one call to the next. Zero-initialised, it
// starts at the input's start.
struct text_mend_state {
    bool cr_held;        // the last byte taken is a CR, not yet written
    bool cr_before_held; // the byte before that CR is a CR too
    bool ended;          // a Ctrl-Z was met: the input has ended
};

// Takes bytes of src[0..n) and writes what they become at dst, which has
// room bytes, until all are taken, a Ctrl-Z is met (t->ended is set; it is
// not taken) or fewer than 2 bytes of room are left. A CR taken last is held
// in t: the next byte tells what it becomes. *written is the count written;
// returns the count taken. Runs the loop that chosen_copy_loop() names.
std::size_t mend_text_bytes(text_mend_state *t, const char *src, std::size_t n, char *dst,
                            std::size_t room, std::size_t *written);

// At the end of the input: the CR held, if any, written at dst (room for
// one byte): LF after a CR, else CR. Returns the count written.
std::size_t mend_text_end(text_mend_state *t, char *dst);

// Each loop on its own, for tests, fuzzers and bench/; same contract.
std::size_t mend_text_bytes_portable(text_mend_state *t, const char *src, std::size_t n, char *dst,
                                     std::size_t room, std::size_t *written);
#ifdef TOOL_VECTOR_X86
std::size_t mend_text_bytes_sse2(text_mend_state *t, const char *src, std::size_t n, char *dst,
                                 std::size_t room, std::size_t *written);
// Only where cpu_has_avx2() (vector.h) says so.
std::size_t mend_text_bytes_avx2(text_mend_state *t, const char *src, std::size_t n, char *dst,
                                 std::size_t room, std::size_t *written);
// Only where cpu_has_avx512_vbmi2() (vector.h) says so.
std::size_t mend_text_bytes_avx512(text_mend_state *t, const char *src, std::size_t n, char *dst,
                                   std::size_t room, std::size_t *written);
#endif

#endif
