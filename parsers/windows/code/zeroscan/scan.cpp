#include "scan.h"

#include "fdio.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

// The vector loops use SSE2 where the compiler targets it; PORTABLE_LOOPS
// leaves only the portable loops, so that the tests can cover them too.
#if defined(__SSE2__) && !defined(PORTABLE_LOOPS)
#define ZEROSCAN_USE_SSE2 1
#endif

#ifdef ZEROSCAN_USE_SSE2
#include <emmintrin.h>
#endif

namespace {

struct literal {
    const char *text;
    std::size_t length;
};

constexpr literal ERRORS_LINE = {"0 parser errors", 15};
constexpr literal WARNINGS_LINE = {"0 parser warnings", 17};
constexpr literal CONFORMANCE_LINE = {"0 conformance checker errors", 28};

// How the report's bytes become characters.
enum class encoding { bytes, utf16le, utf16be };

// The character a UTF-16 code unit of U+0080 or above, or an odd last byte,
// becomes: it is no LF and stands in no literal.
constexpr char OTHER_CHARACTER = '\x80';

constexpr int NO_BYTE = -1;

// The report as a sequence of lines, read block by block into one buffer.
// Only a line's first characters are ever kept: the rest of a long line is
// passed over as it streams by. A UTF-16 report is narrowed to one character
// per code unit as it is read, so that the same line logic serves it.
struct reader {
    int fd;
    char *buf;
    std::size_t size;
    const char *at;  // next unread character in buf
    const char *end; // end of the characters read into buf
    bool eof;        // no more characters will come
    encoding enc;
    int half_unit; // the first byte of a code unit whose second is still to come
};

// Turns the n bytes read at p into characters in place, each code unit's two
// bytes into one; a byte left over waits in r->half_unit for the next read.
// Returns the count of characters.
std::size_t narrow_utf16(reader *r, char *p, std::size_t n)
{
    // The first byte of a unit is its high one in UTF-16BE, its low one in LE.
    const unsigned first_shift = r->enc == encoding::utf16be ? 8 : 0;
    const unsigned second_shift = 8 - first_shift;
    auto narrow = [=](unsigned first, unsigned second) {
        unsigned unit = first << first_shift | second << second_shift;
        return unit < 0x80 ? static_cast<char>(unit) : OTHER_CHARACTER;
    };
    std::size_t in = 0;
    std::size_t out = 0;
    if (r->half_unit != NO_BYTE && n != 0) {
        char c = narrow(static_cast<unsigned>(r->half_unit), static_cast<unsigned char>(p[0]));
        p[out++] = c;
        in = 1;
        r->half_unit = NO_BYTE;
    }
    for (; n - in >= 2; in += 2) {
        char c = narrow(static_cast<unsigned char>(p[in]), static_cast<unsigned char>(p[in + 1]));
        p[out++] = c;
    }
    if (in != n)
        r->half_unit = static_cast<unsigned char>(p[in]);
    return out;
}

// Moves the unread tail to the front of the buffer and reads behind it.
// Returns false once nothing more can be read.
bool refill(reader *r)
{
    std::size_t kept = static_cast<std::size_t>(r->end - r->at);
    if (r->eof || kept == r->size)
        return false;
    if (kept != 0 && r->at != r->buf)
        std::memmove(r->buf, r->at, kept);
    char *room = r->buf + kept;
    r->at = r->buf;
    r->end = room;
    for (;;) {
        long got = read_some(r->fd, room, r->size - kept);
        if (got <= 0) {
            // A failed read ends the report, even if later reads would go on.
            r->eof = true;
            if (r->half_unit == NO_BYTE)
                return false;
            // An odd last byte is one character of its own.
            *room = OTHER_CHARACTER;
            r->end = room + 1;
            r->half_unit = NO_BYTE;
            return true;
        }
        std::size_t count = static_cast<std::size_t>(got);
        if (r->enc != encoding::bytes)
            count = narrow_utf16(r, room, count);
        if (count != 0) {
            r->end = room + count;
            return true;
        }
    }
}

// Reads the report's first bytes and decides its encoding from a byte-order
// mark: UTF-8 (EF BB BF), UTF-16LE (FF FE) or UTF-16BE (FE FF). The reads are
// of two bytes at most, then a third only after EF BB, so that on Windows no
// byte behind a UTF-16 mark has gone through the runtime's text mode when the
// descriptor is switched to untranslated reads. Bytes that make no mark stay
// in buf as the report's start.
void read_mark(reader *r)
{
    std::size_t n = 0;
    auto read_up_to = [r, &n](std::size_t want) {
        long got = read_some(r->fd, r->buf + n, want - n);
        if (got <= 0)
            r->eof = true; // a failed read ends the report here too
        else
            n += static_cast<std::size_t>(got);
    };
    auto byte = [r](std::size_t i) { return static_cast<unsigned char>(r->buf[i]); };
    read_up_to(2);
    if (n == 1 && !r->eof && (byte(0) == 0xef || byte(0) == 0xfe || byte(0) == 0xff))
        read_up_to(2);
    if (n == 2 && !r->eof && byte(0) == 0xef && byte(1) == 0xbb)
        read_up_to(3);
    r->end = r->buf + n;
    if (n == 3 && byte(2) == 0xbf) {
        r->end = r->buf;
    } else if (n == 2 &&
               ((byte(0) == 0xff && byte(1) == 0xfe) || (byte(0) == 0xfe && byte(1) == 0xff))) {
        r->enc = byte(0) == 0xff ? encoding::utf16le : encoding::utf16be;
        r->end = r->buf;
        read_untranslated(r->fd);
    }
}

// True if the line that starts at r->at begins with lit. Reads more only
// while all that has come of the line matches the literal's start and is
// shorter than it: a differing character, an LF among them, decides at once.
bool line_begins_with(reader *r, literal lit)
{
    std::size_t checked = 0;
    for (;;) {
        std::size_t have = std::min(lit.length, static_cast<std::size_t>(r->end - r->at));
        if (std::memcmp(r->at + checked, lit.text + checked, have - checked) != 0)
            return false;
        if (have == lit.length)
            return true;
        checked = have;
        if (!refill(r))
            return false;
    }
}

// Moves r->at to the start of the next line. Returns false if there is none.
bool next_line(reader *r)
{
    for (;;) {
        auto *lf = static_cast<const char *>(
            std::memchr(r->at, '\n', static_cast<std::size_t>(r->end - r->at)));
        if (lf != nullptr) {
            r->at = lf + 1;
            return true;
        }
        r->at = r->end;
        if (!refill(r))
            return false;
    }
}

// Returns the first LF in [p, end) that is followed by '0' inside the range,
// or nullptr. Only such an LF can start a count line, and in a report they
// are few, so a block of lines is passed over at once.
const char *find_lf_before_zero(const char *p, const char *end)
{
#ifdef ZEROSCAN_USE_SSE2
    // 64 bytes a step; a step reads one byte past them.
    const __m128i lf = _mm_set1_epi8('\n');
    const __m128i zero = _mm_set1_epi8('0');
    while (end - p > 64) {
        std::uint64_t hits = 0;
        for (int i = 0; i < 4; i++) {
            __m128i here = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + 16 * i));
            __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + 16 * i + 1));
            __m128i pair = _mm_and_si128(_mm_cmpeq_epi8(here, lf), _mm_cmpeq_epi8(next, zero));
            hits |= static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(pair)))
                    << (16 * i);
        }
        if (hits != 0)
            return p + std::countr_zero(hits);
        p += 64;
    }
#endif
    for (;;) {
        auto *lf =
            static_cast<const char *>(std::memchr(p, '\n', static_cast<std::size_t>(end - p)));
        if (lf == nullptr || lf + 1 == end)
            return nullptr;
        if (lf[1] == '0')
            return lf;
        p = lf + 1;
    }
}

// Moves r->at to the start of the next line that begins with '0'. Returns
// false if there is none.
bool next_line_starting_with_zero(reader *r)
{
    for (;;) {
        const char *lf = find_lf_before_zero(r->at, r->end);
        if (lf != nullptr) {
            r->at = lf + 1;
            return true;
        }
        // An LF in the last place may pair with the next read's first character.
        r->at = r->at != r->end && r->end[-1] == '\n' ? r->end - 1 : r->end;
        if (!refill(r))
            return false;
    }
}

// Finds the first line that begins with the parser errors literal.
bool find_errors_line(reader *r)
{
    while (!line_begins_with(r, ERRORS_LINE)) {
        if (!next_line_starting_with_zero(r))
            return false;
    }
    return true;
}

} // namespace

int scan_report(int fd, const char *level, char *buf, std::size_t size)
{
    if (size < SCAN_MIN_BUFFER)
        return VERDICT_FAIL;
    reader r = {fd, buf, size, buf, buf, false, encoding::bytes, NO_BYTE};
    read_mark(&r);
    if (!find_errors_line(&r))
        return VERDICT_FAIL;
    if (level[0] == '1')
        return VERDICT_PASS;
    if (!next_line(&r) || !line_begins_with(&r, WARNINGS_LINE))
        return VERDICT_FAIL;
    if (level[0] == '2')
        return VERDICT_PASS;
    // The line after the warnings line may say anything but must be there.
    if (!next_line(&r) || !next_line(&r))
        return VERDICT_FAIL;
    return line_begins_with(&r, CONFORMANCE_LINE) ? VERDICT_PASS : VERDICT_FAIL;
}
