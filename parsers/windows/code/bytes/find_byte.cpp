#include "bytes/find_byte.h"

#include <cstring>

#if defined(__SSE2__) && !defined(VECTOR_LOOPS_PORTABLE)
#include <bit>
#include <emmintrin.h>

const char *find_byte(const char *p, const char *end, char c)
{
    const __m128i want = _mm_set1_epi8(c);
    auto hits = [want](const char *at) {
        __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(at));
        return static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, want)));
    };
    // 64 bytes a step, then 16, then the last few one at a time.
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
        if (*p == c)
            return p;
    }
    return nullptr;
}

#else

const char *find_byte(const char *p, const char *end, char c)
{
    return static_cast<const char *>(std::memchr(p, c, static_cast<std::size_t>(end - p)));
}

#endif
