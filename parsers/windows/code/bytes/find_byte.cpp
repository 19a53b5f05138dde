#include "bytes/find_byte.h"

#include "bytes/drop_cr.h"
#include "bytes/vector.h"

#include <cstring>

#ifdef TOOL_VECTOR_X86
#include <bit>
#include <cstdint>

namespace {

// The first byte of p..end that the search takes: hits(at) marks them in the
// 16 bytes at at, is_match tells for one byte. 64 bytes a step, then 16,
// then the last few one at a time. 64-byte steps: 10-19 ms per 128 MiB,
// 16-byte 10-22, glibc's memchr 9-20 (bench/run --loops).
template <typename Hits, typename Match>
TOOL_ALWAYS_INLINE const char *find_first(const char *p, const char *end, Hits hits, Match is_match)
{
    for (; end - p >= 64; p += 64) {
        unsigned h0 = hits(p);
        unsigned h1 = hits(p + 16);
        unsigned h2 = hits(p + 32);
        unsigned h3 = hits(p + 48);
        if ((h0 | h1 | h2 | h3) != 0) {
            unsigned long long all = h0 | h1 << 16 | static_cast<unsigned long long>(h2) << 32 |
                                     static_cast<unsigned long long>(h3) << 48;
            return p + std::countr_zero(all);
        }
    }
    for (; end - p >= 16; p += 16) {
        if (unsigned h = hits(p); h != 0)
            return p + std::countr_zero(h);
    }
    for (; p < end; p++) {
        if (is_match(*p))
            return p;
    }
    return nullptr;
}

} // namespace

const char *find_byte(const char *p, const char *end, char c)
{
    return find_first(
        p, end, [c](const char *at) { return equal_mask_16(load_16(at), c); },
        [c](char x) { return x == c; });
}

const char *find_either_byte(const char *p, const char *end, char a, char b)
{
    return find_first(
        p, end,
        [a, b](const char *at) {
            __m128i v = load_16(at);
            return equal_mask_16(v, a) | equal_mask_16(v, b);
        },
        [a, b](char x) { return x == a || x == b; });
}

#else

const char *find_byte(const char *p, const char *end, char c)
{
    return static_cast<const char *>(std::memchr(p, c, static_cast<std::size_t>(end - p)));
}

const char *find_either_byte(const char *p, const char *end, char a, char b)
{
    const char *first = find_byte(p, end, a);
    const char *other = find_byte(p, first != nullptr ? first : end, b);
    return other != nullptr ? other : first;
}

#endif

const char *find_lf_before_zero_portable(const char *p, const char *end)
{
    for (;;) {
        const char *lf = find_byte(p, end, '\n');
        if (lf == nullptr || lf + 1 == end)
            return nullptr;
        if (lf[1] == '0')
            return lf;
        p = lf + 1;
    }
}

#ifdef TOOL_VECTOR_X86

const char *find_lf_before_zero_sse2(const char *p, const char *end)
{
    // 64 bytes a step; a step reads one byte past them. 8.5-20 ms per 128 MiB
    // of lines, 36-100 taking each LF in turn (bench/run --loops).
    while (end - p > 64) {
        std::uint64_t hits = 0;
        for (int i = 0; i < 4; i++) {
            const char *at = p + 16 * i;
            hits |=
                static_cast<std::uint64_t>(equal_mask_16(load_16(at), '\n', load_16(at + 1), '0'))
                << (16 * i);
        }
        if (hits != 0)
            return p + std::countr_zero(hits);
        p += 64;
    }
    return find_lf_before_zero_portable(p, end);
}

namespace {

// Where the pair LF '0' starts in the 32 bytes at at (the byte after them
// read too), as a vector of 0xff bytes.
TOOL_ALWAYS_INLINE TOOL_TARGET_AVX2 __m256i pairs_32(const char *at)
{
    __m256i here = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(at));
    __m256i next = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(at + 1));
    return _mm256_and_si256(_mm256_cmpeq_epi8(here, _mm256_set1_epi8('\n')),
                            _mm256_cmpeq_epi8(next, _mm256_set1_epi8('0')));
}

TOOL_ALWAYS_INLINE TOOL_TARGET_AVX2 std::uint64_t mask_32(__m256i v)
{
    return static_cast<std::uint32_t>(_mm256_movemask_epi8(v));
}

} // namespace

TOOL_TARGET_AVX2 const char *find_lf_before_zero_avx2(const char *p, const char *end)
{
    // 128 bytes a step, one test for all four compares; a step reads one
    // byte past them.
    while (end - p > 128) {
        __m256i a = pairs_32(p);
        __m256i b = pairs_32(p + 32);
        __m256i c = pairs_32(p + 64);
        __m256i d = pairs_32(p + 96);
        __m256i any = _mm256_or_si256(_mm256_or_si256(a, b), _mm256_or_si256(c, d));
        if (_mm256_testz_si256(any, any) == 0) {
            std::uint64_t low = mask_32(a) | mask_32(b) << 32;
            if (low != 0)
                return p + std::countr_zero(low);
            return p + 64 + std::countr_zero(mask_32(c) | mask_32(d) << 32);
        }
        p += 128;
    }
    // g++ 12 leaves out the vzeroupper before this tail call, and the dirty
    // upper halves then cost each later system call under Wine 12 us (an
    // extended-state save): zeroscan.exe took 1.29 x its SSE2 build.
    _mm256_zeroupper();
    return find_lf_before_zero_sse2(p, end);
}

namespace {

// Zero bytes where the pair LF '0' starts in the 64 bytes at at (the byte
// after them read too): (byte ^ LF) | (next ^ '0'), in two operations.
TOOL_ALWAYS_INLINE TOOL_TARGET_AVX512_VBMI2 __m512i pair_gaps_64(const char *at)
{
    __m512i here = _mm512_xor_si512(_mm512_loadu_si512(at), _mm512_set1_epi8('\n'));
    // 0xf6: A | (B ^ C).
    return _mm512_ternarylogic_epi32(here, _mm512_loadu_si512(at + 1), _mm512_set1_epi8('0'), 0xf6);
}

TOOL_ALWAYS_INLINE TOOL_TARGET_AVX512_VBMI2 std::uint64_t zero_mask_64(__m512i v)
{
    return _mm512_testn_epi8_mask(v, v);
}

} // namespace

TOOL_TARGET_AVX512_VBMI2 const char *find_lf_before_zero_avx512(const char *p, const char *end)
{
    // 256 bytes a step, their four results folded by an unsigned minimum and
    // tested once: a zero byte marks a pair. A step reads one byte past them.
    // The step that holds a pair is searched again 64 bytes at a time, so
    // that no result is kept meanwhile: with few registers live, the
    // compiler needs none of zmm16-zmm31, which vzeroupper leaves dirty.
    while (end - p > 256) {
        __m512i least =
            _mm512_min_epu8(_mm512_min_epu8(pair_gaps_64(p), pair_gaps_64(p + 64)),
                            _mm512_min_epu8(pair_gaps_64(p + 128), pair_gaps_64(p + 192)));
        if (zero_mask_64(least) != 0) {
            std::uint64_t hits = 0;
            while ((hits = zero_mask_64(pair_gaps_64(p))) == 0)
                p += 64;
            _mm256_zeroupper();
            return p + std::countr_zero(hits);
        }
        p += 256;
    }
    _mm256_zeroupper();
    return find_lf_before_zero_avx2(p, end);
}

#endif

namespace {

using search_fn = const char *(*)(const char *, const char *);

search_fn chosen_search()
{
    switch (chosen_copy_loop()) {
#ifdef TOOL_VECTOR_X86
    case copy_loop::avx512:
        return find_lf_before_zero_avx512;
    case copy_loop::avx2:
        return find_lf_before_zero_avx2;
    case copy_loop::sse2:
        return find_lf_before_zero_sse2;
#endif
    default:
        return find_lf_before_zero_portable;
    }
}

// Set on the first search. The tools have one thread.
search_fn chosen_function = nullptr;

} // namespace

const char *find_lf_before_zero(const char *p, const char *end)
{
    if (chosen_function == nullptr)
        chosen_function = chosen_search();
    return chosen_function(p, end);
}
