#include "mend.h"

#include <bit>
#include <cstring>

// The vector loops use SSE2 where the compiler targets it; PORTABLE_LOOPS
// leaves only the portable loops, so that the tests can cover them too.
#if defined(__SSE2__) && !defined(PORTABLE_LOOPS)
#define EOLMEND_USE_SSE2 1
#endif

#ifdef EOLMEND_USE_SSE2
#include <emmintrin.h>
#endif

namespace {

// CRs held back from one block to the next: a CR at a block's end may be
// followed by the LF that makes it a line end, and CR CR at the end of the
// input ends the last line.
constexpr std::size_t MAX_CARRY = 2;

#ifdef EOLMEND_USE_SSE2
// Copies the 16 bytes at s to d, less those marked in hits, and returns the
// end of the copy. Loads and stores may reach 32 bytes ahead.
char *copy_step_without(const char *s, unsigned hits, char *d)
{
    int from = 0;
    while (hits != 0) {
        int at = std::countr_zero(hits);
        _mm_storeu_si128(reinterpret_cast<__m128i *>(d),
                         _mm_loadu_si128(reinterpret_cast<const __m128i *>(s + from)));
        d += at - from;
        from = at + 1;
        hits &= hits - 1;
    }
    _mm_storeu_si128(reinterpret_cast<__m128i *>(d),
                     _mm_loadu_si128(reinterpret_cast<const __m128i *>(s + from)));
    return d + 16 - from;
}
#endif

// Copies src[0..n) to dst, which must not overlap it, leaving out every CR
// that stands right before an LF, and returns the count of bytes copied. A
// CR in the last place is copied: what follows it is unknown.
std::size_t copy_without_cr_before_lf(const char *src, std::size_t n, char *dst)
{
    const char *s = src;
    const char *end = src + n;
    char *d = dst;
#ifdef EOLMEND_USE_SSE2
    // 16 bytes a step. The step's bytes are stored whole; if one of them is a
    // CR before an LF, the 16 bytes behind that CR are stored over it. With
    // no such CR that second store falls past the step and the next step
    // overwrites it, so the common cases take no branch. Both loads may reach
    // 32 bytes ahead.
    const __m128i cr = _mm_set1_epi8('\r');
    const __m128i lf = _mm_set1_epi8('\n');
    while (end - s > 32) {
        __m128i here = _mm_loadu_si128(reinterpret_cast<const __m128i *>(s));
        __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i *>(s + 1));
        auto hits = static_cast<unsigned>(
            _mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(here, cr), _mm_cmpeq_epi8(next, lf))));
        if ((hits & (hits - 1)) != 0) {
            d = copy_step_without(s, hits, d);
            s += 16;
            continue;
        }
        int at = std::countr_zero(hits | 0x10000u);
        _mm_storeu_si128(reinterpret_cast<__m128i *>(d), here);
        _mm_storeu_si128(reinterpret_cast<__m128i *>(d + at),
                         _mm_loadu_si128(reinterpret_cast<const __m128i *>(s + at + 1)));
        s += 16;
        d += hits == 0 ? 16 : 15;
    }
#endif
    const char *run = s; // start of the bytes not yet copied
    for (;;) {
        auto *at =
            static_cast<const char *>(std::memchr(s, '\r', static_cast<std::size_t>(end - s)));
        if (at == nullptr || at + 1 == end)
            break;
        if (at[1] == '\n') {
            std::size_t len = static_cast<std::size_t>(at - run);
            std::memcpy(d, run, len);
            d += len;
            run = at + 1;
        }
        s = at + 1;
    }
    std::size_t len = static_cast<std::size_t>(end - run);
    std::memcpy(d, run, len);
    return static_cast<std::size_t>(d + len - dst);
}

// Counts the CRs at the end of p[0..n), up to MAX_CARRY.
std::size_t trailing_crs(const char *p, std::size_t n)
{
    std::size_t count = 0;
    while (count < MAX_CARRY && count < n && p[n - 1 - count] == '\r')
        count++;
    return count;
}

// The mended form of a block read, with the CRs carried from the block
// before: those CRs, less one if the block starts with LF, then the block
// without its CRs that stand before an LF. Written to out, which has room
// for MAX_CARRY more bytes than the block; returns its length.
std::size_t mend_block(const char *block, std::size_t n, std::size_t carry, char *out)
{
    if (carry != 0 && block[0] == '\n')
        carry--;
    std::memset(out, '\r', carry);
    return carry + copy_without_cr_before_lf(block, n, out + carry);
}

bool write_all(const char *p, std::size_t n, std::FILE *out)
{
    return std::fwrite(p, 1, n, out) == n;
}

// What the CRs still held at the end of the input become: CR CR ends the
// last line with LF; a single CR is the last line's last character.
bool write_final_carry(std::size_t carry, std::FILE *out)
{
    if (carry == 2)
        return write_all("\n", 1, out);
    if (carry == 1)
        return write_all("\r", 1, out);
    return true;
}

} // namespace

mend_status mend_stream(std::FILE *in, std::FILE *out, char *buf, std::size_t size)
{
    if (size < MEND_MIN_BUFFER)
        return MEND_READ_ERROR;
    // Reads land at the front of buf and the mended bytes go behind them,
    // where there is room for a whole block and the carried CRs.
    std::size_t want = (size - MAX_CARRY) / 2;
    char *mended = buf + want;
    std::size_t carry = 0;
    for (;;) {
        std::size_t got = std::fread(buf, 1, want, in);
        if (got == 0)
            break;
        // A block with no CR, and none carried into it, stays as it is.
        const char *result = buf;
        std::size_t n = got;
        if (carry != 0 || std::memchr(buf, '\r', got) != nullptr) {
            n = mend_block(buf, got, carry, mended);
            result = mended;
        }
        carry = trailing_crs(result, n);
        if (!write_all(result, n - carry, out))
            return MEND_WRITE_ERROR;
        // A failed read ends the copy, even if later reads would go on.
        if (std::ferror(in))
            break;
    }
    if (std::ferror(in))
        return MEND_READ_ERROR;
    if (!write_final_carry(carry, out))
        return MEND_WRITE_ERROR;
    return MEND_OK;
}
