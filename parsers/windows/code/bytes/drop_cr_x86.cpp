// The copy that leaves out each CR before an LF, in SSE2 and AVX2 steps.
// Each vector step compares the load at s and the load at s + 1 with CR and
// LF (and on CPUs with AVX-512 VBMI2 a 64-byte step packs the bytes to keep
// with vpcompressb); a window with one such CR or none (nearly all of them) takes no
// branch: it blends the load at s with the load at s + 1 from the CR on and
// stores once. A window with two or more drops them one at a time.
#include "bytes/drop_cr.h"
#include "bytes/vector.h"

#ifdef TOOL_VECTOR_X86

#include <bit>
#include <cstdint>

namespace {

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

TOOL_ALWAYS_INLINE __m128i from_16(std::size_t k)
{
    return _mm_loadu_si128(reinterpret_cast<const __m128i *>(SET_FROM + 32 - k));
}

// a where mask is clear, b where it is set.
TOOL_ALWAYS_INLINE __m128i select_16(__m128i a, __m128i b, __m128i mask)
{
    return _mm_xor_si128(a, _mm_and_si128(mask, _mm_xor_si128(a, b)));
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
TOOL_ALWAYS_INLINE char *step_16(const char *s, char *d)
{
    __m128i here = load_16(s);
    __m128i next = load_16(s + 1);
    unsigned hits = equal_mask_16(here, '\r', next, '\n'); // each CR before an LF
    if ((hits & (hits - 1)) != 0)
        return store_without_16(here, hits, d);
    auto k = static_cast<std::size_t>(std::countr_zero(hits | 0x10000u));
    _mm_storeu_si128(reinterpret_cast<__m128i *>(d), select_16(here, next, from_16(k)));
    return d + 16 - (hits != 0);
}

// The steps are inlined into each loop: a call per step costs more than
// the step. 16-byte steps while the byte after a step is in the input. Each step
// stores 16 bytes at d, no further ahead in dst than the step's bytes are in
// src, so every store stays inside dst[0..n) and, in place, lands only on
// bytes already loaded.
TOOL_ALWAYS_INLINE char *steps_16(const char *&s, const char *end, char *d)
{
    // 16-byte steps: 38-74 ms per 128 MiB of mixed line ends, portable 124-221 (bench/run --loops)
    while (end - s > 16) {
        d = step_16(s, d);
        s += 16;
    }
    return d;
}

TOOL_ALWAYS_INLINE TOOL_TARGET_AVX2 __m256i from_32(std::size_t k)
{
    return _mm256_loadu_si256(reinterpret_cast<const __m256i *>(SET_FROM + 32 - k));
}

// v moved down one byte across both lanes; the top byte becomes 0.
TOOL_ALWAYS_INLINE TOOL_TARGET_AVX2 __m256i down_one_32(__m256i v)
{
    return _mm256_alignr_epi8(_mm256_permute2x128_si256(v, v, 0x81), v, 1);
}

// The 32-byte form of steps_16: one step per 32 bytes, and for the rare
// window with two or more CRs to drop, one blend per CR, the highest first.
TOOL_ALWAYS_INLINE TOOL_TARGET_AVX2 char *steps_32(const char *&s, const char *end, char *d)
{
    // 32-byte steps: 25-36 ms per 128 MiB of mixed line ends, SSE2 38-74 (bench/run --loops)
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
// The 64-byte form: AVX-512 VBMI2's vpcompressb packs the bytes to keep,
// however many CRs a step drops, and one store leaves them.
TOOL_ALWAYS_INLINE TOOL_TARGET_AVX512_VBMI2 char *steps_64(const char *&s, const char *end, char *d)
{
    const __m512i cr = _mm512_set1_epi8('\r');
    const __m512i lf = _mm512_set1_epi8('\n');
    while (end - s > 64) {
        __m512i here = _mm512_loadu_si512(s);
        __m512i next = _mm512_loadu_si512(s + 1);
        __mmask64 drop = _mm512_cmpeq_epi8_mask(here, cr) & _mm512_cmpeq_epi8_mask(next, lf);
        _mm512_storeu_si512(d, _mm512_maskz_compress_epi8(~drop, here));
        d += 64 - std::popcount(static_cast<std::uint64_t>(drop));
        s += 64;
    }
    return d;
}
} // namespace

std::size_t copy_without_cr_before_lf_sse2(const char *src, std::size_t n, char *dst)
{
    const char *s = src;
    char *d = steps_16(s, src + n, dst);
    return static_cast<std::size_t>(copy_tail(s, src + n, d) - dst);
}

TOOL_TARGET_AVX2 std::size_t copy_without_cr_before_lf_avx2(const char *src, std::size_t n,
                                                            char *dst)
{
    const char *s = src;
    char *d = steps_32(s, src + n, dst);
    d = steps_16(s, src + n, d);
    return static_cast<std::size_t>(copy_tail(s, src + n, d) - dst);
}

TOOL_TARGET_AVX512_VBMI2 std::size_t copy_without_cr_before_lf_avx512(const char *src,
                                                                      std::size_t n, char *dst)
{
    const char *s = src;
    char *d = steps_64(s, src + n, dst);
    d = steps_16(s, src + n, d);
    return static_cast<std::size_t>(copy_tail(s, src + n, d) - dst);
}
#endif
