#include "scan.h"

#include <cstring>

namespace {

struct literal {
    const char *text;
    std::size_t length;
};

constexpr literal ERRORS_LINE = {"0 parser errors", 15};
constexpr literal WARNINGS_LINE = {"0 parser warnings", 17};
constexpr literal CONFORMANCE_LINE = {"0 conformance checker errors", 28};

// What the next line start is checked for.
enum step { SEEK_ERRORS, EXPECT_WARNINGS, PASS_OVER_ONE, EXPECT_CONFORMANCE };

// The report as a sequence of lines, read block by block into one buffer.
// Only a line's first characters are ever kept: the rest of a long line is
// passed over as it streams by.
struct reader {
    std::FILE *in;
    char *buf;
    std::size_t size;
    char *at;  // next unread character in buf
    char *end; // end of the characters read into buf
    bool eof;  // no more characters will come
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
    if (got == 0) {
        r->eof = true;
        return false;
    }
    return true;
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
        auto *lf =
            static_cast<char *>(std::memchr(r->at, '\n', static_cast<std::size_t>(r->end - r->at)));
        if (lf != nullptr) {
            r->at = lf + 1;
            return true;
        }
        r->at = r->end;
        if (!refill(r))
            return false;
    }
}

// Finds the first line that begins with the parser errors literal.
bool find_errors_line(reader *r)
{
    for (;;) {
        if (!have_line_start(r, ERRORS_LINE.length))
            return false;
        if (*r->at == '0' && line_begins_with(r, ERRORS_LINE))
            return true;
        if (!next_line(r))
            return false;
    }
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
