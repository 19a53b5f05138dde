/*
 * Converts between UTF-16 and WTF-8 one code point at a time, in buffers the caller owns. Towards
 * bytes, surrogate pairs are joined before encoding; towards UTF-16, utf8_sequence decodes and
 * code points from 0x10000 up are split again. Room is checked before each write, so a result of
 * -1 can leave a partial conversion behind.
 */
#include "os/wtf8.h"

#include <cstring>

namespace {

// The WTF-8 bytes of one code point; returns their count.
std::size_t encode_wtf8(unsigned cp, unsigned char *bytes)
{
    if (cp < 0x80) {
        bytes[0] = static_cast<unsigned char>(cp);
        return 1;
    }
    if (cp < 0x800) {
        bytes[0] = static_cast<unsigned char>(0xc0 | cp >> 6);
        bytes[1] = static_cast<unsigned char>(0x80 | (cp & 0x3f));
        return 2;
    }
    if (cp < 0x10000) {
        bytes[0] = static_cast<unsigned char>(0xe0 | cp >> 12);
        bytes[1] = static_cast<unsigned char>(0x80 | (cp >> 6 & 0x3f));
        bytes[2] = static_cast<unsigned char>(0x80 | (cp & 0x3f));
        return 3;
    }
    bytes[0] = static_cast<unsigned char>(0xf0 | cp >> 18);
    bytes[1] = static_cast<unsigned char>(0x80 | (cp >> 12 & 0x3f));
    bytes[2] = static_cast<unsigned char>(0x80 | (cp >> 6 & 0x3f));
    bytes[3] = static_cast<unsigned char>(0x80 | (cp & 0x3f));
    return 4;
}

// A UTF-16 code unit as held in a wchar_t (16 bits on Windows, wider here).
unsigned unit_of(wchar_t w)
{
    return static_cast<unsigned>(w) & 0xffff;
}

} // namespace

std::size_t utf8_sequence(const unsigned char *p, std::size_t n, unsigned *cp)
{
    if (n == 0)
        return 0;
    unsigned c = p[0];
    if (c < 0x80) {
        *cp = c;
        return 1;
    }
    // C0 and C1 could only start overlong forms, F5 and up would pass 0x10ffff, and 80 to BF only
    // continue a sequence.
    std::size_t len = c >= 0xc2 && c <= 0xdf   ? 2
                      : c >= 0xe0 && c <= 0xef ? 3
                      : c >= 0xf0 && c <= 0xf4 ? 4
                                               : 0;
    if (len == 0 || len > n)
        return 0;
    // The mask keeps the lead byte's payload: 0x1f, 0x0f or 0x07 for lengths 2, 3 and 4.
    unsigned value = c & (0x3fu >> (len - 1));
    for (std::size_t i = 1; i < len; i++) {
        if ((p[i] & 0xc0) != 0x80)
            return 0;
        value = value << 6 | (p[i] & 0x3fu);
    }
    // Rejects overlong forms: E0 80 80 decodes to 0, below 0x800. F4 90 80 80 gives 0x110000, past
    // the upper limit.
    unsigned least = len == 2 ? 0x80 : len == 3 ? 0x800 : 0x10000;
    if (value < least || value > 0x10ffff)
        return 0;
    *cp = value;
    return len;
}

long wide_to_wtf8(const wchar_t *wide, char *out, std::size_t room)
{
    std::size_t used_bytes = 0;
    for (const wchar_t *w = wide; *w != 0; w++) {
        unsigned cp = unit_of(*w);
        // Reading w[1] stays in bounds: at worst it is the terminating NUL, which is no low
        // surrogate.
        unsigned next = unit_of(w[1]);
        if (cp >= 0xd800 && cp <= 0xdbff && next >= 0xdc00 && next <= 0xdfff) {
            // D83D DE00 gives 0x10000 + 0xf400 + 0x200 = 0x1f600.
            cp = 0x10000 + ((cp - 0xd800) << 10) + (next - 0xdc00);
            w++;
        }
        unsigned char bytes[4];
        std::size_t len = encode_wtf8(cp, bytes);
        // The extra byte is kept for the NUL, so used_bytes stays below room and the subtraction
        // cannot wrap.
        if (room - used_bytes < len + 1)
            return -1;
        std::memcpy(out + used_bytes, bytes, len);
        used_bytes += len;
    }
    if (room - used_bytes < 1)
        return -1;
    out[used_bytes] = '\0';
    return static_cast<long>(used_bytes);
}

long wtf8_to_wide(const char *text, std::size_t n, wchar_t *out, std::size_t room)
{
    const auto *p = reinterpret_cast<const unsigned char *>(text);
    std::size_t units = 0;
    for (std::size_t i = 0; i < n;) {
        unsigned cp = 0;
        std::size_t len = utf8_sequence(p + i, n - i, &cp);
        // Skipping a single byte lets decoding resume at the next possible lead byte.
        if (len == 0) {
            cp = 0xfffd;
            len = 1;
        }
        i += len;
        std::size_t need = cp >= 0x10000 ? 2 : 1;
        // No terminator is written or counted here; to_wide_path holds back one unit for its own.
        if (room - units < need)
            return -1;
        if (need == 2) {
            out[units++] = static_cast<wchar_t>(0xd800 + ((cp - 0x10000) >> 10));
            out[units++] = static_cast<wchar_t>(0xdc00 + ((cp - 0x10000) & 0x3ff));
        } else {
            out[units++] = static_cast<wchar_t>(cp);
        }
    }
    return static_cast<long>(units);
}
