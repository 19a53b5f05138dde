// The one-pass Windows column in SSE2 and AVX2 steps of 64 bytes at a fixed
// stride, as the LF expansion goes (expand_lf.cpp): each step finds its
// CRs, LFs and Ctrl-Zs, works out from them where a CR is put in (before an
// LF with no CR before it, or the CR held from the step before) and which
// CRs are left out (one between a CR and an LF, and a last CR, held for the
// next step), and copies the bytes between those places with one 64-byte
// copy each. A step that holds a Ctrl-Z is left to the byte loop. Where the
// CPU has AVX-512 VBMI2, a 64-byte step takes no branch at all: each byte is
// paired with a CR before it, and vpcompressb packs what is kept of the
// pairs, the byte unless it is a CR left out, the CR where one goes in.
#include "bytes/text_mend.h"

#ifdef TOOL_VECTOR_X86

#include <bit>
#include <cstdint>
#include <cstring>

namespace {

// The bytes a step reads: its 64 and the 64 after them, which a copy from
// its last place reaches. The room a step needs: 64 bytes and a CR for
// each, and the 64 its last copy stores past them.
constexpr std::ptrdiff_t STEP_READS = 128;
constexpr std::ptrdiff_t STEP_ROOM = 192;

// Writes the step's 64 bytes at s to d, given the masks of its CRs and LFs
// (bit i for byte i), and returns the end of what it wrote. held and
// before (text_mend_state's two, kept in registers: the stores through d
// may alias any byte) hold the CR held before the step and take the one
// held after it.
TOOL_ALWAYS_INLINE char *step_64(bool &cr_held, bool &cr_before_held, const char *s,
                                 std::uint64_t cr, std::uint64_t lf, char *d)
{
    std::uint64_t held = cr_held;
    std::uint64_t cr_before = cr << 1 | held;
    std::uint64_t lf_after = lf >> 1;
    // Bit 63's CR is held: what follows it is in the next step.
    std::uint64_t dropped = (cr & lf_after & cr_before) | (cr & 1ull << 63);
    std::uint64_t put_in = lf & ~cr_before;
    // The CR held from before stays unless it is the middle of CR CR LF.
    if (held != 0 && !((lf & 1) != 0 && cr_before_held))
        put_in |= 1;
    cr_held = (cr >> 63) != 0;
    cr_before_held = (cr >> 62 & 1) != 0;
    std::uint64_t events = dropped | put_in;
    const char *from = s;
    while (events != 0) {
        auto k = static_cast<unsigned>(std::countr_zero(events));
        const char *at = s + k;
        std::memcpy(d, from, 64);
        d += at - from;
        *d = '\r';
        d += put_in >> k & 1;
        from = at + (dropped >> k & 1);
        events &= events - 1;
    }
    std::memcpy(d, from, 64);
    return d + (s + 64 - from);
}

// Packs at d the bytes to keep of 32 pairs (a CR, then a byte of the
// step): the byte of pair j where bit j of keep is set, its CR where bit j
// of put_in is. Returns the count packed.
TOOL_ALWAYS_INLINE TOOL_TARGET_AVX512_VBMI2 std::size_t
pack_pairs(__m512i pairs, std::uint32_t keep, std::uint32_t put_in, char *d)
{
    std::uint64_t used =
        _pdep_u64(keep, 0xaaaaaaaaaaaaaaaaull) | _pdep_u64(put_in, 0x5555555555555555ull);
    _mm512_storeu_si512(d, _mm512_maskz_compress_epi8(used, pairs));
    return static_cast<std::size_t>(std::popcount(used));
}

// The AVX-512 step: the 64 bytes here, their CR and LF masks, to d; returns
// the end of what it wrote (up to 128 bytes stored at d, and one before
// them). The pairs of the step's first 32 bytes and of its last 32 are
// packed one after the other.
TOOL_ALWAYS_INLINE TOOL_TARGET_AVX512_VBMI2 char *step_64_vbmi2(bool &cr_held, bool &cr_before_held,
                                                                __m512i here, std::uint64_t cr,
                                                                std::uint64_t lf, char *d)
{
    std::uint64_t held = cr_held;
    std::uint64_t cr_before = cr << 1 | held;
    // Bit 63's CR is held: what follows it is in the next step.
    std::uint64_t dropped = (cr & lf >> 1 & cr_before) | (cr & 1ull << 63);
    std::uint64_t put_in = lf & ~cr_before;
    // The CR held from before goes out ahead of the step, unless it is the
    // middle of CR CR LF.
    *d = '\r';
    d += held != 0 && !((lf & 1) != 0 && cr_before_held);
    cr_held = (cr >> 63) != 0;
    cr_before_held = (cr >> 62 & 1) != 0;
    std::uint64_t keep = ~dropped;
    // Lane L holds the step's 8-byte words L and L + 4, which the unpacks
    // pair with CRs: the low halves of the lanes give bytes 0 to 31, the
    // high halves 32 to 63. (Masked: g++ 12 warns of the plain form's
    // undefined lanes.)
    __m512i words =
        _mm512_maskz_permutexvar_epi64(0xff, _mm512_set_epi64(7, 3, 6, 2, 5, 1, 4, 0), here);
    __m512i crs = _mm512_set1_epi8('\r');
    d += pack_pairs(_mm512_unpacklo_epi8(crs, words), static_cast<std::uint32_t>(keep),
                    static_cast<std::uint32_t>(put_in), d);
    d += pack_pairs(_mm512_unpackhi_epi8(crs, words), static_cast<std::uint32_t>(keep >> 32),
                    static_cast<std::uint32_t>(put_in >> 32), d);
    return d;
}

TOOL_ALWAYS_INLINE std::uint64_t mask_16(__m128i v, char c, int at)
{
    return static_cast<std::uint64_t>(equal_mask_16(v, c)) << at;
}

TOOL_ALWAYS_INLINE TOOL_TARGET_AVX2 std::uint64_t mask_32(__m256i v, char c, int at)
{
    return static_cast<std::uint64_t>(static_cast<std::uint32_t>(
               _mm256_movemask_epi8(_mm256_cmpeq_epi8(v, _mm256_set1_epi8(c)))))
           << at;
}

// Where a vector loop stops: the CR it holds goes back into t, and the byte
// loop takes the bytes from s on into what room is left from d. Returns the
// count taken from src in all, *written the count written at dst.
std::size_t finish_by_bytes(text_mend_state *t, bool held, bool before, const char *src,
                            const char *s, const char *end, char *dst, char *d, char *d_end,
                            std::size_t *written)
{
    t->cr_held = held;
    t->cr_before_held = before;
    std::size_t more = 0;
    std::size_t taken = mend_text_bytes_portable(t, s, static_cast<std::size_t>(end - s), d,
                                                 static_cast<std::size_t>(d_end - d), &more);
    *written = static_cast<std::size_t>(d - dst) + more;
    return static_cast<std::size_t>(s - src) + taken;
}

} // namespace

std::size_t mend_text_bytes_sse2(text_mend_state *t, const char *src, std::size_t n, char *dst,
                                 std::size_t room, std::size_t *written)
{
    const char *s = src;
    const char *end = src + n;
    char *d = dst;
    char *d_end = dst + room;
    bool held = t->cr_held;
    bool before = t->cr_before_held;
    while (end - s >= STEP_READS && d_end - d >= STEP_ROOM) {
        std::uint64_t cr = 0;
        std::uint64_t lf = 0;
        std::uint64_t z = 0;
        for (int i = 0; i < 64; i += 16) {
            __m128i v = load_16(s + i);
            cr |= mask_16(v, '\r', i);
            lf |= mask_16(v, '\n', i);
            z |= mask_16(v, '\x1a', i);
        }
        if (z != 0)
            break;
        d = step_64(held, before, s, cr, lf, d);
        s += 64;
    }
    return finish_by_bytes(t, held, before, src, s, end, dst, d, d_end, written);
}

TOOL_TARGET_AVX2 std::size_t mend_text_bytes_avx2(text_mend_state *t, const char *src,
                                                  std::size_t n, char *dst, std::size_t room,
                                                  std::size_t *written)
{
    const char *s = src;
    const char *end = src + n;
    char *d = dst;
    char *d_end = dst + room;
    bool held = t->cr_held;
    bool before = t->cr_before_held;
    while (end - s >= STEP_READS && d_end - d >= STEP_ROOM) {
        std::uint64_t cr = 0;
        std::uint64_t lf = 0;
        std::uint64_t z = 0;
        for (int i = 0; i < 64; i += 32) {
            __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(s + i));
            cr |= mask_32(v, '\r', i);
            lf |= mask_32(v, '\n', i);
            z |= mask_32(v, '\x1a', i);
        }
        if (z != 0)
            break;
        d = step_64(held, before, s, cr, lf, d);
        s += 64;
    }
    return finish_by_bytes(t, held, before, src, s, end, dst, d, d_end, written);
}

TOOL_TARGET_AVX512_VBMI2 std::size_t mend_text_bytes_avx512(text_mend_state *t, const char *src,
                                                            std::size_t n, char *dst,
                                                            std::size_t room, std::size_t *written)
{
    const char *s = src;
    const char *end = src + n;
    char *d = dst;
    char *d_end = dst + room;
    const __m512i cr_bytes = _mm512_set1_epi8('\r');
    const __m512i lf_bytes = _mm512_set1_epi8('\n');
    const __m512i ctrl_z = _mm512_set1_epi8('\x1a');
    bool held = t->cr_held;
    bool before = t->cr_before_held;
    // A step reads its 64 bytes and stores 128 after one CR.
    while (end - s >= 64 && d_end - d >= 129) {
        __m512i here = _mm512_loadu_si512(s);
        if (_mm512_cmpeq_epi8_mask(here, ctrl_z) != 0)
            break;
        d = step_64_vbmi2(held, before, here, _mm512_cmpeq_epi8_mask(here, cr_bytes),
                          _mm512_cmpeq_epi8_mask(here, lf_bytes), d);
        s += 64;
    }
    _mm256_zeroupper();
    return finish_by_bytes(t, held, before, src, s, end, dst, d, d_end, written);
}

#endif
