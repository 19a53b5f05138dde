// What zeroscan --explain says: where the report's reading stopped and why,
// gathered by scan_report as it reads, in fixed storage.
#ifndef ZEROSCAN_NOTES_H
#define ZEROSCAN_NOTES_H

#include <cstddef>

// The most characters of a line kept to show what stands there.
constexpr std::size_t NOTES_SHOWN = 60;

// Why the verdict is what it is.
enum class scan_stop {
    no_errors_line, // no line begins with "0 parser errors"
    ended,          // the report ended where a line was needed
    mismatch,       // the line at `line` does not begin with the literal needed
    passed,
};

// Which line the level needs where the reading stopped.
enum class scan_need {
    errors_line,
    warnings_line,
    any_line, // the line between the warnings and conformance lines
    conformance_line,
};

struct scan_notes {
    scan_stop stop;
    scan_need need;
    unsigned long long line;          // the line the reading is at (or stopped at), from 1
    bool inside_line;                 // a character of that line has been passed over
    unsigned long long errors_line;   // where "0 parser errors" stands, once found
    unsigned long long errors_report; // the first line before it that reports parser errors
    int read_error;                   // errno of the read that failed, 0 if none did
    bool early_conformance;           // the line before the one needed there holds its text
    bool wide;                        // a UTF-16 or UTF-32 report
    char shown[NOTES_SHOWN];          // the start of the line at `line`, for a mismatch
    std::size_t shown_size;
    bool shown_cut; // the line goes on past shown
};

// Counts the LFs in [p, end) into notes->line, and notes what the last
// character passed over was.
void notes_pass_over(scan_notes *notes, const char *p, const char *end);

// The first LF in [p, end) that is followed by a digit inside the range, or
// nullptr: the search for lines that may report parser errors. Reads nothing
// outside the range.
const char *find_lf_before_digit(const char *p, const char *end);

// True when the n characters at p, the start of a line, read as a count of
// parser errors: digits, then " parser error".
bool reports_parser_errors(const char *p, std::size_t n);

// Keeps the start of the line at p, of n characters up to its LF (a CR
// before it left out) or the end of what is known of it (more_follows: the
// line goes on past them).
void notes_show_line(scan_notes *notes, const char *p, std::size_t n, bool more_follows);

#endif
