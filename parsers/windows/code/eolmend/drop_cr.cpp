#include "drop_cr.h"

#include <bit>
#include <cstdint>
#include <cstring>

#ifdef EOLMEND_X86_LOOPS
#include <immintrin.h>
#endif

namespace {

#ifdef EOLMEND_X86_LOOPS
// The last bytes of a copy, one at a time: fewer than a vector step needs.
char *copy_tail(const char *s, const char *end, char *d)
{
    while (s < end) {
        char c = *s++;
        if (c == '\r' && s < end && *s == '\n')
            continue;
        *d++ = c;
    }
    return d;
}

// A load at SET_FROM + 32 - k, k in 0..32, has its bytes from k on set and
// those before k clear.
alignas(64) constexpr unsigned char SET_FROM[64] = {
    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,
    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,
    0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff,
    0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff};

[[gnu::always_inline]] inline __m128i from_16(std::size_t k)
{
    return _mm_loadu_si128(reinterpret_cast<const __m128i *>(SET_FROM + 32 - k));
}

// a where mask is clear, b where it is set.
[[gnu::always_inline]] inline __m128i select_16(__m128i a, __m128i b, __m128i mask)
{
    return _mm_xor_si128(a, _mm_and_si128(mask, _mm_xor_si128(a, b)));
}

// Bit i set where here[i] is a CR and next[i], the byte after it, an LF.
[[gnu::always_inline]] inline unsigned cr_before_lf_16(__m128i here, __m128i next)
{
    return static_cast<unsigned>(_mm_movemask_epi8(_mm_and_si128(
        _mm_cmpeq_epi8(here, _mm_set1_epi8('\r')), _mm_cmpeq_epi8(next, _mm_set1_epi8('\n')))));
}

// Stores v less the bytes marked in hits (two or more) at d; returns the end
// of what it leaves. Each byte is dropped by moving those above it down one
// place, the highest first so that the lower places stay where they are.
char *store_without_16(__m128i v, unsigned hits, char *d)
{
    std::size_t kept = 16;
    do {
        std::size_t k = static_cast<std::size_t>(std::bit_width(hits)) - 1;
        v = select_16(v, _mm_srli_si128(v, 1), from_16(k));
        hits ^= 1u << k;
        kept--;
    } while (hits != 0);
    _mm_storeu_si128(reinterpret_cast<__m128i *>(d), v);
    return d + kept;
}

// Copies the 16 bytes at s to d, less each CR that stands before an LF (the
// byte at s + 16 is read to see whether the last is one), and returns the end
// of the copy. All 16 bytes are stored: with one such CR or none, s from
// that CR on is replaced by s + 1, and the last byte is left to be
// overwritten by the next step, so that the common cases take no branch.
[[gnu::always_inline]] inline char *step_16(const char *s, char *d)
{
    __m128i here = _mm_loadu_si128(reinterpret_cast<const __m128i *>(s));
    __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i *>(s + 1));
    unsigned hits = cr_before_lf_16(here, next);
    if ((hits & (hits - 1)) != 0)
        return store_without_16(here, hits, d);
    auto k = static_cast<std::size_t>(std::countr_zero(hits | 0x10000u));
    _mm_storeu_si128(reinterpret_cast<__m128i *>(d), select_16(here, next, from_16(k)));
    return d + 16 - (hits != 0);
}

// The steps are inlined into each loop: a call per step costs more than
// the step. 16-byte steps while the byte after a step is in the input. Each step
// stores 16 bytes at d, no further ahead in dst than the step's bytes are in
// src, so every store stays inside dst[0..n).
[[gnu::always_inline]] inline char *steps_16(const char *&s, const char *end, char *d)
{
    while (end - s > 16) {
        d = step_16(s, d);
        s += 16;
    }
    return d;
}

[[gnu::always_inline]] inline __attribute__((target("avx2"))) __m256i from_32(std::size_t k)
{
    return _mm256_loadu_si256(reinterpret_cast<const __m256i *>(SET_FROM + 32 - k));
}

// v moved down one byte across both lanes; the top byte becomes 0.
[[gnu::always_inline]] inline __attribute__((target("avx2"))) __m256i down_one_32(__m256i v)
{
    return _mm256_alignr_epi8(_mm256_permute2x128_si256(v, v, 0x81), v, 1);
}

// The 32-byte form of steps_16: one step per 32 bytes, and for the rare
// window with two or more CRs to drop, one blend per CR, the highest first.
[[gnu::always_inline]] inline __attribute__((target("avx2"))) char *
steps_32(const char *&s, const char *end, char *d)
{
    const __m256i cr = _mm256_set1_epi8('\r');
    const __m256i lf = _mm256_set1_epi8('\n');
    while (end - s > 32) {
        __m256i here = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(s));
        __m256i next = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(s + 1));
        auto hits = static_cast<std::uint32_t>(_mm256_movemask_epi8(
            _mm256_and_si256(_mm256_cmpeq_epi8(here, cr), _mm256_cmpeq_epi8(next, lf))));
        if ((hits & (hits - 1)) != 0) {
            auto k = static_cast<std::size_t>(std::bit_width(hits)) - 1;
            __m256i v = _mm256_blendv_epi8(here, next, from_32(k));
            std::size_t kept = 31;
            hits ^= 1u << k;
            do {
                k = static_cast<std::size_t>(std::bit_width(hits)) - 1;
                v = _mm256_blendv_epi8(v, down_one_32(v), from_32(k));
                hits ^= 1u << k;
                kept--;
            } while (hits != 0);
            _mm256_storeu_si256(reinterpret_cast<__m256i *>(d), v);
            d += kept;
        } else {
            auto k = static_cast<std::size_t>(std::countr_zero(hits | 0x100000000u));
            _mm256_storeu_si256(reinterpret_cast<__m256i *>(d),
                                _mm256_blendv_epi8(here, next, from_32(k)));
            d += 32 - (hits != 0);
        }
        s += 32;
    }
    return d;
}
#endif

using copy_loop_fn = std::size_t (*)(const char *, std::size_t, char *);

copy_loop_fn loop_function(copy_loop loop)
{
    switch (loop) {
#ifdef EOLMEND_X86_LOOPS
    case copy_loop::avx2:
        return copy_without_cr_before_lf_avx2;
    case copy_loop::sse2:
        return copy_without_cr_before_lf_sse2;
#endif
    default:
        return copy_without_cr_before_lf_portable;
    }
}

// Set on the first copy; a race only sets it twice to the same value. The
// compiler's atomic built-ins, not std::atomic, whose noexcept wrappers would
// tie the program to the C++ runtime.
copy_loop_fn chosen_function = nullptr;

} // namespace

std::size_t copy_without_cr_before_lf_portable(const char *src, std::size_t n, char *dst)
{
    const char *s = src;
    const char *end = src + n;
    const char *run = src; // start of the bytes not yet copied
    char *d = dst;
    for (;;) {
        auto *at =
            static_cast<const char *>(std::memchr(s, '\r', static_cast<std::size_t>(end - s)));
        if (at == nullptr || at + 1 == end)
            break;
        if (at[1] == '\n') {
            auto len = static_cast<std::size_t>(at - run);
            std::memcpy(d, run, len);
            d += len;
            run = at + 1;
        }
        s = at + 1;
    }
    auto len = static_cast<std::size_t>(end - run);
    std::memcpy(d, run, len);
    return static_cast<std::size_t>(d + len - dst);
}

#ifdef EOLMEND_X86_LOOPS
std::size_t copy_without_cr_before_lf_sse2(const char *src, std::size_t n, char *dst)
{
    const char *s = src;
    char *d = steps_16(s, src + n, dst);
    return static_cast<std::size_t>(copy_tail(s, src + n, d) - dst);
}

__attribute__((target("avx2"))) std::size_t copy_without_cr_before_lf_avx2(const char *src,
                                                                           std::size_t n, char *dst)
{
    const char *s = src;
    char *d = steps_32(s, src + n, dst);
    d = steps_16(s, src + n, d);
    return static_cast<std::size_t>(copy_tail(s, src + n, d) - dst);
}

bool cpu_has_avx2()
{
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2");
}
#endif

std::size_t copy_expanding_lf_portable(const char *src, std::size_t n, char *dst, std::size_t room,
                                       std::size_t *used)
{
    const char *s = src;
    const char *end = src + n;
    char *d = dst;
    char *d_end = dst + room;
    while (s < end && d < d_end) {
        if (*s == '\n') {
            if (d_end - d < 2)
                break;
            *d++ = '\r';
        }
        *d++ = *s++;
    }
    *used = static_cast<std::size_t>(d - dst);
    return static_cast<std::size_t>(s - src);
}

#ifdef EOLMEND_X86_LOOPS
// 16 bytes a step, stored whole; a step that holds an LF keeps the bytes
// before it, puts CR LF in its place and goes on right after it. A step
// writes at most 17 bytes: its 16, or an LF's CR LF at the 16th place.
std::size_t copy_expanding_lf_sse2(const char *src, std::size_t n, char *dst, std::size_t room,
                                   std::size_t *used)
{
    const __m128i lf = _mm_set1_epi8('\n');
    const char *s = src;
    const char *end = src + n;
    char *d = dst;
    char *d_end = dst + room;
    while (end - s >= 16 && d_end - d >= 17) {
        __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(s));
        auto hits = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, lf)));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(d), v);
        if (hits == 0) {
            s += 16;
            d += 16;
            continue;
        }
        auto k = static_cast<std::size_t>(std::countr_zero(hits));
        d[k] = '\r';
        d[k + 1] = '\n';
        d += k + 2;
        s += k + 1;
    }
    std::size_t tail = 0;
    std::size_t copied = copy_expanding_lf_portable(s, static_cast<std::size_t>(end - s), d,
                                                    static_cast<std::size_t>(d_end - d), &tail);
    *used = static_cast<std::size_t>(d - dst) + tail;
    return static_cast<std::size_t>(s - src) + copied;
}

// 64 bytes a step, at a fixed stride, so that no load waits for the step
// before: for each LF in the step, the bytes since the last one are copied
// with two 32-byte stores and CR LF put after them, then the step's rest.
// Each copy is at most 64 bytes and stores 64, read from no further than
// 128 bytes past the step's start; a step writes at most 128 bytes and
// stores up to 192. Then the SSE2 loop for the rest.
__attribute__((target("avx2"))) std::size_t copy_expanding_lf_avx2(const char *src, std::size_t n,
                                                                   char *dst, std::size_t room,
                                                                   std::size_t *used)
{
    const __m256i lf = _mm256_set1_epi8('\n');
    auto copy_64 = [](char *to, const char *from) __attribute__((target("avx2")))
    {
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(to),
                            _mm256_loadu_si256(reinterpret_cast<const __m256i *>(from)));
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(to + 32),
                            _mm256_loadu_si256(reinterpret_cast<const __m256i *>(from + 32)));
    };
    const char *s = src;
    const char *end = src + n;
    char *d = dst;
    char *d_end = dst + room;
    while (end - s >= 128 && d_end - d >= 192) {
        __m256i low = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(s));
        __m256i high = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(s + 32));
        std::uint64_t hits =
            static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(low, lf))) |
            static_cast<std::uint64_t>(
                static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(high, lf))))
                << 32;
        const char *from = s;
        while (hits != 0) {
            const char *at = s + std::countr_zero(hits);
            copy_64(d, from);
            d += at - from;
            d[0] = '\r';
            d[1] = '\n';
            d += 2;
            from = at + 1;
            hits &= hits - 1;
        }
        copy_64(d, from);
        d += s + 64 - from;
        s += 64;
    }
    std::size_t rest = 0;
    std::size_t copied = copy_expanding_lf_sse2(s, static_cast<std::size_t>(end - s), d,
                                                static_cast<std::size_t>(d_end - d), &rest);
    *used = static_cast<std::size_t>(d - dst) + rest;
    return static_cast<std::size_t>(s - src) + copied;
}
#endif

copy_loop chosen_copy_loop()
{
#if defined(VECTOR_LOOPS_PORTABLE) || !defined(EOLMEND_X86_LOOPS)
    return copy_loop::portable;
#elif defined(VECTOR_LOOPS_SSE2)
    return copy_loop::sse2;
#elif defined(VECTOR_LOOPS_AVX2)
    return copy_loop::avx2;
#else
    return cpu_has_avx2() ? copy_loop::avx2 : copy_loop::sse2;
#endif
}

const char *copy_loop_name(copy_loop loop)
{
    switch (loop) {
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
    copy_loop_fn run = __atomic_load_n(&chosen_function, __ATOMIC_RELAXED);
    if (run == nullptr) {
        run = loop_function(chosen_copy_loop());
        __atomic_store_n(&chosen_function, run, __ATOMIC_RELAXED);
    }
    return run(src, n, dst);
}

std::size_t copy_expanding_lf(const char *src, std::size_t n, char *dst, std::size_t room,
                              std::size_t *used)
{
    // Chosen as the copy loop is, once.
    using expanding_fn =
        std::size_t (*)(const char *, std::size_t, char *, std::size_t, std::size_t *);
    static expanding_fn chosen = nullptr;
    expanding_fn run = __atomic_load_n(&chosen, __ATOMIC_RELAXED);
    if (run == nullptr) {
        switch (chosen_copy_loop()) {
#ifdef EOLMEND_X86_LOOPS
        case copy_loop::avx2:
            run = copy_expanding_lf_avx2;
            break;
        case copy_loop::sse2:
            run = copy_expanding_lf_sse2;
            break;
#endif
        default:
            run = copy_expanding_lf_portable;
        }
        __atomic_store_n(&chosen, run, __ATOMIC_RELAXED);
    }
    return run(src, n, dst, room, used);
}
