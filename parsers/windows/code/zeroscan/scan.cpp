#include "zeroscan/scan.h"

#include "bytes/find_byte.h"
#include "io/fdio.h"
#include "zeroscan/notes.h"

#include <algorithm>
#include <cstring>
#include <string_view>

namespace {

// How the report's bytes become characters: one byte each, or one code unit
// of 2 or 4 bytes, least or most significant byte first.
struct encoding {
    std::size_t unit;
    bool big_endian;
};
constexpr encoding BYTES = {1, false};
constexpr encoding UTF16LE = {2, false};
constexpr encoding UTF16BE = {2, true};
constexpr encoding UTF32LE = {4, false};
constexpr encoding UTF32BE = {4, true};

// The character a code unit of U+0080 or above, or a unit cut short at the
// end, becomes: it is no LF and stands in no literal.
constexpr char OTHER_CHARACTER = '\x80';

// The report as a sequence of lines, read block by block into one buffer.
// Only a line's first characters are ever kept: the rest of a long line is
// passed over as it streams by. A UTF-16 or UTF-32 report is narrowed to one
// character per code unit as it is read, so that the same line logic serves
// it.
struct reader {
    int fd;
    char *buf;
    std::size_t size;
    const char *at;  // next unread character in buf
    const char *end; // end of the characters read into buf
    bool eof;        // no more characters will come
    encoding enc;
    unsigned char partial[4]; // the bytes of a code unit still to be completed
    std::size_t partial_count;
    scan_notes *notes; // what --explain says, or nullptr
};

// Passes over the characters up to `to`, counting lines for the notes.
void pass_over(reader *r, const char *to)
{
    if (r->notes != nullptr)
        notes_pass_over(r->notes, r->at, to);
    r->at = to;
}

void note_read_error(reader *r, int error)
{
    if (r->notes != nullptr && error != 0)
        r->notes->read_error = error;
}

// The character one code unit's bytes stand for.
char narrow_unit(const reader *r, const unsigned char *bytes)
{
    unsigned value = 0;
    for (std::size_t i = 0; i < r->enc.unit; i++) {
        std::size_t at = r->enc.big_endian ? i : r->enc.unit - 1 - i;
        value = value << 8 | bytes[at];
    }
    return value < 0x80 ? static_cast<char>(value) : OTHER_CHARACTER;
}

// Turns the n bytes read at p into characters in place, one per code unit;
// the bytes of a unit cut short wait in r->partial for the next read.
// Returns the count of characters.
std::size_t narrow_units(reader *r, char *p, std::size_t n)
{
    const std::size_t unit = std::min(r->enc.unit, sizeof r->partial);
    const auto *bytes = reinterpret_cast<const unsigned char *>(p);
    std::size_t in = 0;
    std::size_t out = 0;
    if (r->partial_count != 0) {
        while (r->partial_count < unit && in < n)
            r->partial[r->partial_count++] = bytes[in++];
        if (r->partial_count < unit)
            return 0;
        p[out++] = narrow_unit(r, r->partial);
        r->partial_count = 0;
    }
    for (; n - in >= unit; in += unit)
        p[out++] = narrow_unit(r, bytes + in);
    // Fewer bytes than a unit are left, and nothing was partial before them.
    for (std::size_t i = 0; in + i < n && i < sizeof r->partial; i++)
        r->partial[r->partial_count++] = bytes[in + i];
    return out;
}

// At the report's end: a unit cut short is one character of its own, put at
// end. Returns the end of the characters.
char *end_cut_unit(reader *r, char *end)
{
    if (r->partial_count == 0)
        return end;
    r->partial_count = 0;
    *end = OTHER_CHARACTER;
    return end + 1;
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
        std::size_t got = 0;
        int error = read_some(r->fd, room, r->size - kept, &got);
        if (error != 0 || got == 0) {
            note_read_error(r, error);
            // A failed read ends the report, even if later reads would go on.
            r->eof = true;
            r->end = end_cut_unit(r, room);
            return r->end != room;
        }
        if (r->enc.unit != 1)
            got = narrow_units(r, room, got);
        if (got != 0) {
            r->end = room + got;
            return true;
        }
    }
}

// Reads into r->buf until it holds want bytes or the report ends; a failed
// read ends the report here too.
std::size_t read_up_to(reader *r, std::size_t have, std::size_t want)
{
    while (have < want && !r->eof) {
        std::size_t got = 0;
        int error = read_some(r->fd, r->buf + have, want - have, &got);
        if (error != 0 || got == 0) {
            note_read_error(r, error);
            r->eof = true;
        }
        have += got;
    }
    return have;
}

// Switches to reading the report in enc, untranslated, with the n bytes
// read so far, from keep on, as its start.
void read_units(reader *r, encoding enc, std::size_t keep, std::size_t n)
{
    r->enc = enc;
    if (r->notes != nullptr)
        r->notes->wide = true;
    read_untranslated(r->fd);
    std::memmove(r->buf, r->buf + keep, n - keep);
    char *end = r->buf + narrow_units(r, r->buf, n - keep);
    r->end = r->eof ? end_cut_unit(r, end) : end;
}

// Reads the report's first bytes and decides its encoding from a byte-order
// mark: UTF-8 (EF BB BF), UTF-32LE (FF FE 00 00), UTF-16LE (FF FE), UTF-16BE
// (FE FF) or UTF-32BE (00 00 FE FF). The reads ask for no byte past what the
// mark can hold, and after FF FE the descriptor is switched to untranslated
// reads before more is read, so that on Windows no byte of UTF-16 or UTF-32
// text goes through the runtime's text mode. Bytes that make no mark stay in
// buf as the report's start.
void read_mark(reader *r)
{
    auto byte = [r](std::size_t i) { return static_cast<unsigned char>(r->buf[i]); };
    std::size_t n = read_up_to(r, 0, 2);
    r->end = r->buf + n;
    if (n < 2)
        return;
    if (byte(0) == 0xef && byte(1) == 0xbb) {
        n = read_up_to(r, n, 3);
        r->end = n == 3 && byte(2) == 0xbf ? r->buf : r->buf + n;
    } else if (byte(0) == 0xff && byte(1) == 0xfe) {
        read_untranslated(r->fd);
        n = read_up_to(r, n, 4);
        bool utf32 = n == 4 && byte(2) == 0 && byte(3) == 0;
        read_units(r, utf32 ? UTF32LE : UTF16LE, utf32 ? 4 : 2, n);
    } else if (byte(0) == 0xfe && byte(1) == 0xff) {
        read_units(r, UTF16BE, 2, n);
    } else if (byte(0) == 0 && byte(1) == 0) {
        n = read_up_to(r, n, 4);
        if (n == 4 && byte(2) == 0xfe && byte(3) == 0xff)
            read_units(r, UTF32BE, 4, n);
        else
            r->end = r->buf + n;
    }
}

// True if the line that starts at r->at begins with lit. Reads more only
// while all that has come of the line matches the literal's start and is
// shorter than it: a differing character, an LF among them, decides at once.
bool line_begins_with(reader *r, std::string_view lit)
{
    std::size_t checked = 0;
    for (;;) {
        std::size_t have = std::min(lit.size(), static_cast<std::size_t>(r->end - r->at));
        if (std::memcmp(r->at + checked, lit.data() + checked, have - checked) != 0)
            return false;
        if (have == lit.size())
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
        const char *lf = find_byte(r->at, r->end, '\n');
        if (lf != nullptr) {
            pass_over(r, lf + 1);
            return true;
        }
        pass_over(r, r->end);
        if (!refill(r))
            return false;
    }
}

// The searches for an LF before a line's first character: find_lf_before_zero
// (bytes/find_byte.h), find_lf_before_digit (notes.h).
using lf_search = const char *(*)(const char *, const char *);

// Moves r->at to the start of the next line whose LF before it search
// finds ('0' or a digit next). Returns false if there is none.
bool next_line_found_by(reader *r, lf_search search)
{
    for (;;) {
        const char *lf = search(r->at, r->end);
        if (lf != nullptr) {
            pass_over(r, lf + 1);
            return true;
        }
        // An LF in the last place may pair with the next read's first character.
        pass_over(r, r->at != r->end && r->end[-1] == '\n' ? r->end - 1 : r->end);
        if (!refill(r))
            return false;
    }
}

// True if the line that starts at r->at reads as a count of parser errors.
// Reads more only while the line's start is too short to tell.
bool line_reports_errors(reader *r)
{
    // line_begins_with has read the line's first character, if it has one.
    if (r->at == r->end || *r->at < '0' || *r->at > '9')
        return false;
    constexpr std::size_t enough = 64;
    for (;;) {
        std::size_t n = static_cast<std::size_t>(r->end - r->at);
        const char *lf = find_byte(r->at, r->end, '\n');
        if (lf != nullptr || n >= enough || !refill(r))
            return reports_parser_errors(r->at,
                                         lf != nullptr ? static_cast<std::size_t>(lf - r->at) : n);
    }
}

// Finds the first line that begins with the parser errors literal. For the
// notes, each line that begins with a digit is looked at until one reports
// parser errors.
bool find_errors_line(reader *r)
{
    while (!line_begins_with(r, SCAN_ERRORS_LINE)) {
        bool looking = r->notes != nullptr && r->notes->errors_report == 0;
        if (looking && line_reports_errors(r))
            r->notes->errors_report = r->notes->line;
        looking = looking && r->notes->errors_report == 0;
        if (!next_line_found_by(r, looking ? find_lf_before_digit : find_lf_before_zero))
            return false;
    }
    return true;
}

// The verdict, and in the notes why: a fail where the level needed `need`.
// A line that is not there, as at the report's end, ended it; one that is
// does not begin with what was needed, and its start is kept as far as it
// has been read.
int stop(reader *r, int verdict, scan_stop why, scan_need need)
{
    scan_notes *notes = r->notes;
    if (notes == nullptr)
        return verdict;
    notes->need = need;
    notes->stop = why;
    if (why == scan_stop::mismatch && r->at == r->end && r->eof)
        notes->stop = scan_stop::ended;
    if (notes->stop == scan_stop::mismatch) {
        std::size_t n = static_cast<std::size_t>(r->end - r->at);
        notes_show_line(notes, r->at, n, !r->eof);
    }
    return verdict;
}

} // namespace

int scan_report(int fd, const char *level, char *buf, std::size_t size, scan_notes *notes)
{
    if (size < SCAN_MIN_BUFFER)
        return VERDICT_FAIL;
    reader r = {.fd = fd,
                .buf = buf,
                .size = size,
                .at = buf,
                .end = buf,
                .eof = false,
                .enc = BYTES,
                .partial = {},
                .partial_count = 0,
                .notes = notes};
    if (notes != nullptr) {
        *notes = scan_notes{};
        notes->line = 1;
    }
    read_mark(&r);
    if (!find_errors_line(&r))
        return stop(&r, VERDICT_FAIL, scan_stop::no_errors_line, scan_need::errors_line);
    if (notes != nullptr)
        notes->errors_line = notes->line;
    if (level[0] == '1')
        return stop(&r, VERDICT_PASS, scan_stop::passed, scan_need::errors_line);
    if (!next_line(&r))
        return stop(&r, VERDICT_FAIL, scan_stop::ended, scan_need::warnings_line);
    if (!line_begins_with(&r, SCAN_WARNINGS_LINE))
        return stop(&r, VERDICT_FAIL, scan_stop::mismatch, scan_need::warnings_line);
    if (level[0] == '2')
        return stop(&r, VERDICT_PASS, scan_stop::passed, scan_need::warnings_line);
    // The line after the warnings line may say anything but must be there.
    if (!next_line(&r))
        return stop(&r, VERDICT_FAIL, scan_stop::ended, scan_need::any_line);
    // For the notes: a conformance line one line early.
    if (notes != nullptr)
        notes->early_conformance = line_begins_with(&r, SCAN_CONFORMANCE_LINE);
    if (!next_line(&r)) {
        bool ignored_line_there = notes != nullptr && notes->inside_line;
        return stop(&r, VERDICT_FAIL, scan_stop::ended,
                    ignored_line_there ? scan_need::conformance_line : scan_need::any_line);
    }
    if (!line_begins_with(&r, SCAN_CONFORMANCE_LINE))
        return stop(&r, VERDICT_FAIL, scan_stop::mismatch, scan_need::conformance_line);
    return stop(&r, VERDICT_PASS, scan_stop::passed, scan_need::conformance_line);
}
