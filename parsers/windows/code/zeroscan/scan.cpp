#include "scan.h"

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

// The report as a sequence of lines, read block by block into one buffer.
// Only a line's first characters are ever kept: the rest of a long line is
// passed over as it streams by.
struct reader {
    std::FILE *in;
    char *buf;
    std::size_t size;
    const char *at;  // next unread character in buf
    const char *end; // end of the characters read into buf
    bool eof;        // no more characters will come
};

// Moves the unread tail to the front of the buffer and reads behind it.
// Returns false once nothing more can be read.
bool refill(reader *r)
{
    std::size_t kept = static_cast<std::size_t>(r->end - r->at);
    if (r->eof || kept == r->size)
        return false;
    if (kept != 0 && r->at != r->buf)
        std::memmove(r->buf, r->at, kept);
    std::size_t got = std::fread(r->buf + kept, 1, r->size - kept, r->in);
    r->at = r->buf;
    r->end = r->buf + kept + got;
    // A failed read ends the report, even if later reads would go on.
    if (got == 0 || std::ferror(r->in))
        r->eof = true;
    return got != 0;
}

// Makes at least count characters of the current line available at r->at,
// or all that remain of the report. Returns false if the report has ended
// with no character left.
bool have_line_start(reader *r, std::size_t count)
{
    while (static_cast<std::size_t>(r->end - r->at) < count && refill(r)) {
    }
    return r->at != r->end;
}

// True if the line that starts at r->at begins with lit.
bool line_begins_with(reader *r, literal lit)
{
    have_line_start(r, lit.length);
    return static_cast<std::size_t>(r->end - r->at) >= lit.length &&
           std::memcmp(r->at, lit.text, lit.length) == 0;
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
        // An LF in the last place may pair with the next read's first byte.
        r->at = r->end[-1] == '\n' ? r->end - 1 : r->end;
        if (!refill(r))
            return false;
    }
}

// Finds the first line that begins with the parser errors literal.
bool find_errors_line(reader *r)
{
    if (!have_line_start(r, ERRORS_LINE.length))
        return false;
    while (!line_begins_with(r, ERRORS_LINE)) {
        if (!next_line_starting_with_zero(r))
            return false;
    }
    return true;
}

} // namespace

int scan_report(std::FILE *in, const char *level, char *buf, std::size_t size)
{
    if (size < SCAN_MIN_BUFFER)
        return VERDICT_FAIL;
    reader r = {in, buf, size, buf, buf, false};
    if (!find_errors_line(&r))
        return VERDICT_FAIL;
    if (level[0] == '1')
        return VERDICT_PASS;
    if (!next_line(&r) || !have_line_start(&r, 1) || !line_begins_with(&r, WARNINGS_LINE))
        return VERDICT_FAIL;
    if (level[0] == '2')
        return VERDICT_PASS;
    if (!next_line(&r) || !have_line_start(&r, 1))
        return VERDICT_FAIL;
    if (!next_line(&r) || !have_line_start(&r, 1))
        return VERDICT_FAIL;
    return line_begins_with(&r, CONFORMANCE_LINE) ? VERDICT_PASS : VERDICT_FAIL;
}
