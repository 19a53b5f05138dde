// Report verdict: the reading loop of zeroscan, kept apart from main so that
// tests and fuzzers can drive it with descriptors of their own and their own
// buffer sizes.
#ifndef ZEROSCAN_SCAN_H
#define ZEROSCAN_SCAN_H

#include <algorithm>
#include <cstddef>
#include <string_view>

struct scan_notes;

constexpr int VERDICT_PASS = 0;
constexpr int VERDICT_FAIL = 1;

// The working buffer zeroscan uses: reads of 128 KiB.
constexpr std::size_t SCAN_BUFFER_SIZE = 128 * 1024;

// The text each count line begins with.
constexpr std::string_view SCAN_ERRORS_LINE = "0 parser errors";
constexpr std::string_view SCAN_WARNINGS_LINE = "0 parser warnings";
constexpr std::string_view SCAN_CONFORMANCE_LINE = "0 conformance checker errors";

// The smallest working buffer scan_report accepts: room for the longest
// count line's text.
constexpr std::size_t SCAN_MIN_BUFFER =
    std::max({SCAN_ERRORS_LINE.size(), SCAN_WARNINGS_LINE.size(), SCAN_CONFORMANCE_LINE.size()});

// Reads the report on fd (as open_input opened it) through fdio.h, in text
// mode, until its verdict is known, and returns VERDICT_PASS or
// VERDICT_FAIL. The first line that begins with "0 parser errors" must be
// followed, as level demands, by "0 parser warnings" on the next line and,
// after one line of any content, "0 conformance checker errors". level[0] is
// read only once that first line is found: '1' needs the first line alone,
// '2' the first two, anything else all three.
//
// A report that starts with a byte-order mark is read in its encoding: UTF-8
// (the mark skipped, the rest as bytes in text mode), UTF-16LE, UTF-16BE,
// UTF-32LE or UTF-32BE (read untranslated, one character per code unit, a
// line ending at U+000A; a unit cut short at the end is one character that
// matches nothing). Any other report is read as bytes.
//
// Reads stop as soon as what has arrived decides the verdict, so that a pipe
// is answered without waiting for more. Lines may be of any length; buf, of
// size bytes, is the only working storage. A failed read ends the report.
//
// With notes, scan_report also says there why (notes.h): each line is then
// counted, and each line before the parser errors line is looked at until
// one reports parser errors; nothing more is read than without.
int scan_report(int fd, const char *level, char *buf, std::size_t size,
                scan_notes *notes = nullptr);

#endif
