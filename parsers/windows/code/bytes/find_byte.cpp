#include "bytes/find_byte.h"

#include "bytes/vector.h"

#include <cstring>

#ifdef TOOL_VECTOR_X86
#include <bit>
#include <cstdint>

const char *find_byte(const char *p, const char *end, char c)
{
    auto hits = [c](const char *at) { return equal_mask_16(load_16(at), c); };
    // 64 bytes a step, then 16, then the last few one at a time. 64-byte steps:
    // 10-19 ms per 128 MiB, 16-byte 10-22, glibc's memchr 9-20 (bench/run --loops).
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

const char *find_lf_before_zero(const char *p, const char *end)
{
#ifdef TOOL_VECTOR_X86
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
#endif
    for (;;) {
        const char *lf = find_byte(p, end, '\n');
        if (lf == nullptr || lf + 1 == end)
            return nullptr;
        if (lf[1] == '0')
            return lf;
        p = lf + 1;
    }
}
