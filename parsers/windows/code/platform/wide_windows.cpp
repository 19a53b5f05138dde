/*
 * Converts between UTF-16 and WTF-8 in both directions by way of code points, one character at a
 * time, into buffers the caller owns. Unpaired surrogates pass through as three-byte sequences
 * instead of being rejected. Output that does not fit gives -1, and what was already written stays
 * in the buffer. wide_to_wtf8 terminates its output, while wtf8_to_wide leaves that to the caller.
 */
#include "wide.h"

namespace {

bool is_high_surrogate(unsigned u)
{
    return u >= 0xd800 && u <= 0xdbff;
}
bool is_low_surrogate(unsigned u)
{
    return u >= 0xdc00 && u <= 0xdfff;
}

// Length of the WTF-8 sequence at p and its code point in *cp, or 0.
std::size_t decode(const unsigned char *p, std::size_t n, unsigned *cp)
{
    unsigned c = p[0];
    if (c < 0x80) {
        *cp = c;
        return 1;
    }
    std::size_t len = c >= 0xc2 && c <= 0xdf   ? 2
                      : c >= 0xe0 && c <= 0xef ? 3
                      : c >= 0xf0 && c <= 0xf4 ? 4
                                               : 0;
    // Checked before any continuation byte is read, so a sequence cut short by the end of the text
    // is not followed past it.
    if (len == 0 || len > n)
        return 0;
    // Keeps the lead byte's payload bits: the mask is 0x1f, 0x0f or 0x07 for 2, 3 or 4 bytes.
    unsigned value = c & (0x3f >> (len - 1));
    for (std::size_t i = 1; i < len; i++) {
        if ((p[i] & 0xc0) != 0x80)
            return 0;
        value = value << 6 | (p[i] & 0x3f);
    }
    // Refuses overlong forms: E0 80 80 yields 0, below the 0x800 that three bytes must reach.
    unsigned least = len == 2 ? 0x80 : len == 3 ? 0x800 : 0x10000;
    if (value < least || value > 0x10ffff)
        return 0;
    *cp = value;
    return len;
}

} // namespace

long wide_to_wtf8(const wchar_t *wide, char *out, std::size_t room)
{
    std::size_t used = 0;
    for (const wchar_t *w = wide; *w != 0; w++) {
        unsigned cp = static_cast<unsigned short>(*w);
        // At the last unit w[1] is the NUL, which is no low surrogate. D83D DE00 gives 0x10000 +
        // 0xF400 + 0x200 = U+1F600.
        if (is_high_surrogate(cp) && is_low_surrogate(static_cast<unsigned short>(w[1]))) {
            cp = 0x10000 + ((cp - 0xd800) << 10) + (static_cast<unsigned short>(w[1]) - 0xdc00);
            w++;
        }
        unsigned char bytes[4];
        std::size_t len = 0;
        if (cp < 0x80) {
            bytes[len++] = static_cast<unsigned char>(cp);
        } else if (cp < 0x800) {
            bytes[len++] = static_cast<unsigned char>(0xc0 | cp >> 6);
            bytes[len++] = static_cast<unsigned char>(0x80 | (cp & 0x3f));
        } else if (cp < 0x10000) {
            bytes[len++] = static_cast<unsigned char>(0xe0 | cp >> 12);
            bytes[len++] = static_cast<unsigned char>(0x80 | (cp >> 6 & 0x3f));
            bytes[len++] = static_cast<unsigned char>(0x80 | (cp & 0x3f));
        } else {
            bytes[len++] = static_cast<unsigned char>(0xf0 | cp >> 18);
            bytes[len++] = static_cast<unsigned char>(0x80 | (cp >> 12 & 0x3f));
            bytes[len++] = static_cast<unsigned char>(0x80 | (cp >> 6 & 0x3f));
            bytes[len++] = static_cast<unsigned char>(0x80 | (cp & 0x3f));
        }
        // The extra byte stays free for the NUL.
        if (room - used < len + 1)
            return -1;
        for (std::size_t i = 0; i < len; i++)
            out[used++] = static_cast<char>(bytes[i]);
    }
    if (room - used < 1)
        return -1;
    out[used] = '\0';
    return static_cast<long>(used);
}

long wtf8_to_wide(const char *text, std::size_t n, wchar_t *out, std::size_t room)
{
    const auto *p = reinterpret_cast<const unsigned char *>(text);
    std::size_t used = 0;
    std::size_t i = 0;
    while (i < n) {
        unsigned cp = 0xfffd;
        std::size_t len = decode(p + i, n - i, &cp);
        // A bad byte advances by one only, so E2 82 41 becomes U+FFFD, U+FFFD, A.
        i += len == 0 ? 1 : len;
        if (len == 0)
            cp = 0xfffd;
        std::size_t units = cp >= 0x10000 ? 2 : 1;
        if (room - used < units)
            return -1;
        if (units == 2) {
            out[used++] = static_cast<wchar_t>(0xd800 + ((cp - 0x10000) >> 10));
            out[used++] = static_cast<wchar_t>(0xdc00 + ((cp - 0x10000) & 0x3ff));
        } else {
            out[used++] = static_cast<wchar_t>(cp);
        }
    }
    return static_cast<long>(used);
}
