#include "bytes/expand_lf.h"

#include "bytes/vector.h"

#ifdef TOOL_VECTOR_X86
#include <bit>
#include <cstdint>
#endif

std::size_t expand_lf_portable(const char *src, std::size_t n, char *dst)
{
    char *d = dst;
    for (std::size_t i = 0; i < n; i++) {
        if (src[i] == '\n')
            *d++ = '\r';
        *d++ = src[i];
    }
    return static_cast<std::size_t>(d - dst);
}

#ifdef TOOL_VECTOR_X86
// 64 bytes a step, at a fixed stride so that no load waits for the step
// before: for each LF in the step, the bytes since the last one are copied
// with one 64-byte copy and CR LF put after them, then the step's rest. Each
// copy reads at most 128 bytes past the step's start and stores at most 64
// past what the bytes before it expand to, so both stay inside src and dst
// while 128 bytes of src are left. ms per 128 MiB of LF-only lines (bash
// bench/run --loops): this loop 49-88, the AVX2 form it replaced 38-108,
// 16-byte steps 82-199, memcpy 5-26.
std::size_t expand_lf(const char *src, std::size_t n, char *dst)
{
    auto copy_64 = [](char *to, const char *from) {
        for (int i = 0; i < 64; i += 16)
            _mm_storeu_si128(reinterpret_cast<__m128i *>(to + i), load_16(from + i));
    };
    auto lfs_16 = [](const char *at) {
        return static_cast<std::uint64_t>(equal_mask_16(load_16(at), '\n'));
    };
    const char *s = src;
    const char *end = src + n;
    char *d = dst;
    for (; end - s >= 128; s += 64) {
        std::uint64_t hits =
            lfs_16(s) | lfs_16(s + 16) << 16 | lfs_16(s + 32) << 32 | lfs_16(s + 48) << 48;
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
    }
    return static_cast<std::size_t>(d - dst) +
           expand_lf_portable(s, static_cast<std::size_t>(end - s), d);
}
#else
std::size_t expand_lf(const char *src, std::size_t n, char *dst)
{
    return expand_lf_portable(src, n, dst);
}
#endif
