/*
 * Copies a byte range less each CR that stands right before an LF. The first call of
 * copy_without_cr_before_lf asks chosen_copy_loop for a loop, has loop_function turn it into a
 * function pointer and keeps that in chosen_function, so later calls go straight to the loop.
 */
#include "bytes/drop_cr.h"

#include <cstring>

namespace {

using copy_loop_fn = std::size_t (*)(const char *, std::size_t, char *);

copy_loop_fn loop_function(copy_loop loop)
{
    switch (loop) {
#ifdef TOOL_VECTOR_X86
    case copy_loop::avx512:
        return copy_without_cr_before_lf_avx512;
    case copy_loop::avx2:
        return copy_without_cr_before_lf_avx2;
    case copy_loop::sse2:
        return copy_without_cr_before_lf_sse2;
#endif
    default:
        return copy_without_cr_before_lf_portable;
    }
}

// Set on the first copy. The tools have one thread.
copy_loop_fn chosen_function = nullptr;

} // namespace

// Bytes to keep gather in a run that starts at run and is moved in one piece when a CR is dropped.
std::size_t copy_without_cr_before_lf_portable(const char *src, std::size_t n, char *dst)
{
    const char *s = src;
    const char *end = src + n;
    const char *run = src; // start of the bytes not yet copied
    char *d = dst;
    for (;;) {
        auto *at =
            static_cast<const char *>(std::memchr(s, '\r', static_cast<std::size_t>(end - s)));
        // A CR in the last place ends the search before at[1] is read, which would lie outside the
        // input; the final move copies it.
        if (at == nullptr || at + 1 == end)
            break;
        if (at[1] == '\n') {
            auto len = static_cast<std::size_t>(at - run);
            std::memmove(d, run, len); // d == run when copying in place
            d += len;
            // The next run starts at the LF, so only the CR is lost: "a\r\nb" moves "a", then
            // "\nb", and returns 3.
            run = at + 1;
        }
        // Only the CR is passed, since the next byte may be another: in CR CR LF the first stays
        // and the second goes.
        s = at + 1;
    }
    auto len = static_cast<std::size_t>(end - run);
    std::memmove(d, run, len);
    return static_cast<std::size_t>(d + len - dst);
}

copy_loop chosen_copy_loop()
{
#ifdef TOOL_VECTOR_X86
    switch (VECTOR_OVERRIDE) {
    case vector_override::sse2:
        return copy_loop::sse2;
    case vector_override::avx2:
        return copy_loop::avx2;
    default:
        // Widest loop first; a forced loop above is returned without asking the CPU.
        return cpu_has_avx512_vbmi2() ? copy_loop::avx512
               : cpu_has_avx2()       ? copy_loop::avx2
                                      : copy_loop::sse2;
    }
#else
    return copy_loop::portable;
#endif
}

const char *copy_loop_name(copy_loop loop)
{
    switch (loop) {
    case copy_loop::avx512:
        return "avx512";
    case copy_loop::avx2:
        return "avx2";
    case copy_loop::sse2:
        return "sse2";
    default:
        return "portable";
    }
}

std::size_t copy_without_cr_before_lf(const char *src, std::size_t n, char *dst)
{
    if (chosen_function == nullptr)
        chosen_function = loop_function(chosen_copy_loop());
    return chosen_function(src, n, dst);
}
