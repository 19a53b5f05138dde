/*
 * Turns the notes that scan_report leaves behind into one output line giving the report, a line
 * number and the reason. The entry points choose the wording by how the reading stopped, and the
 * helpers append the pieces in printing order to a single shared message. That message is opened
 * by start_line and finished by output_send, so each path has to start it exactly once and send it
 * last. The result of output_send goes back to the caller, which keeps the verdict apart from it.
 */
#include "zeroscan/explain.h"

#include "cli/message.h"
#include "zeroscan/scan.h"

#include <cstring>
#include <string_view>

namespace {

// The count lines' literals end where the string literals they view end.
static_assert(SCAN_ERRORS_LINE.data()[SCAN_ERRORS_LINE.size()] == '\0');
static_assert(SCAN_WARNINGS_LINE.data()[SCAN_WARNINGS_LINE.size()] == '\0');
static_assert(SCAN_CONFORMANCE_LINE.data()[SCAN_CONFORMANCE_LINE.size()] == '\0');

// The literal a count line begins with, quoted.
void append_literal(std::string_view literal)
{
    message_text("\"");
    // Only the pointer is passed, so the view's size is lost and the text runs to its NUL. A new
    // literal needs its own static_assert above before it is used here.
    message_text(literal.data());
    message_text("\"");
}

// "REPORT:LINE: "
void start_line(const char *report, unsigned long long line)
{
    output_start();
    message_path(report);
    message_text(":");
    message_number(line);
    message_text(": ");
}

// What the level asks for, as the line names it: "level 1", "level 2" or
// "the full check".
void append_level(const char *level)
{
    // Only the first character counts, as in scan_report: "2x" is named "level 2", and whatever
    // starts with neither 1 nor 2 is the full check.
    if (level[0] == '1' || level[0] == '2') {
        const char text[] = {'l', 'e', 'v', 'e', 'l', ' ', level[0], '\0'};
        message_text(text);
    } else {
        message_text("the full check");
    }
}

// The characters kept of a line, quoted, escaped as a path is in a
// message; a NUL as \x00, and in a UTF-16 or UTF-32 report a character
// outside ASCII as ?.
void append_shown(const scan_notes *notes)
{
    // One more than the most characters kept, so that a full line without a NUL still has room for
    // its terminator.
    char text[NOTES_SHOWN + 1];
    std::size_t n = 0;
    message_text("\"");
    // The loop takes one turn past the kept characters, and that turn acts as a closing NUL that
    // flushes the last run. For a, b, NUL, c it appends "ab" and \x00 at index 2, then "c" at
    // index 4.
    for (std::size_t i = 0; i <= notes->shown_size; i++) {
        bool last = i == notes->shown_size;
        char c = last ? '\0' : notes->shown[i];
        if (c != '\0') {
            text[n++] = notes->wide && static_cast<unsigned char>(c) >= 0x80 ? '?' : c;
            continue;
        }
        text[n] = '\0';
        if (n != 0)
            message_path(text);
        n = 0;
        if (!last)
            message_text("\\x00");
    }
    message_text(notes->shown_cut ? "...\"" : "\"");
}

// The line the level needed where the reading stopped, and its text.
unsigned long long needed_line(const scan_notes *notes)
{
    switch (notes->need) {
    case scan_need::warnings_line:
        return notes->errors_line + 1;
    case scan_need::any_line:
        return notes->errors_line + 2;
    case scan_need::conformance_line:
        return notes->errors_line + 3;
    case scan_need::errors_line:
        break;
    }
    return notes->errors_line;
}

void append_needed(const scan_notes *notes, const char *level)
{
    append_level(level);
    message_text(" needs ");
    switch (notes->need) {
    case scan_need::warnings_line:
        append_literal(SCAN_WARNINGS_LINE);
        message_text(" here, after ");
        append_literal(SCAN_ERRORS_LINE);
        message_text(" on line ");
        message_number(notes->errors_line);
        break;
    case scan_need::any_line:
        // Here the report ended right after the warnings line, so both lines still missing are
        // named.
        message_text("a line here, then ");
        append_literal(SCAN_CONFORMANCE_LINE);
        break;
    case scan_need::conformance_line:
        append_literal(SCAN_CONFORMANCE_LINE);
        message_text(" here, two lines after ");
        append_literal(SCAN_WARNINGS_LINE);
        message_text(" on line ");
        message_number(notes->errors_line + 1);
        break;
    // Nothing to word: scan_report pairs this need only with a level 1 pass or with
    // no_errors_line, and neither comes here.
    case scan_need::errors_line:
        break;
    }
}

// No line begins with the errors literal: the first line that reports
// parser errors, else the last line read.
void append_no_errors_line(const char *report, const scan_notes *notes)
{
    unsigned long long lines = notes->line - (notes->inside_line ? 0 : 1);
    start_line(report, notes->errors_report != 0 ? notes->errors_report : lines != 0 ? lines : 1);
    message_text("no line begins with ");
    append_literal(SCAN_ERRORS_LINE);
    message_text(" (");
    message_number(lines);
    message_text(lines == 1 ? " line read" : " lines read");
    if (notes->errors_report != 0) {
        message_text("; line ");
        message_number(notes->errors_report);
        message_text(" reports parser errors)");
    } else {
        message_text(", none reports parser errors)");
    }
}

void append_pass(const char *report, const char *level, const scan_notes *notes)
{
    start_line(report, notes->errors_line);
    message_text("passes ");
    append_level(level);
    message_text(": ");
    append_literal(SCAN_ERRORS_LINE);
    message_text(" on line ");
    message_number(notes->errors_line);
    if (notes->need == scan_need::errors_line)
        return;
    message_text(", ");
    append_literal(SCAN_WARNINGS_LINE);
    message_text(" on line ");
    message_number(notes->errors_line + 1);
    if (notes->need == scan_need::warnings_line)
        return;
    message_text(", ");
    append_literal(SCAN_CONFORMANCE_LINE);
    message_text(" on line ");
    message_number(notes->errors_line + 3);
}

} // namespace

int explain_verdict(const char *report, const char *level, const scan_notes *notes)
{
    if (notes->stop == scan_stop::passed) {
        append_pass(report, level, notes);
        return output_send();
    }
    // This comes before the stop reasons because a failed read ends the reading just as the
    // report's end does; tested later, it would be told as a report that ends too soon.
    if (notes->read_error != 0) {
        // The read that failed ended the report where the reading stood.
        start_line(report,
                   notes->stop == scan_stop::no_errors_line ? notes->line : needed_line(notes));
        message_text("cannot be read: ");
        message_text(std::strerror(notes->read_error));
        return output_send();
    }
    // append_no_errors_line starts and words its whole line itself, which is why the switch below
    // adds nothing for that stop.
    if (notes->stop == scan_stop::no_errors_line)
        append_no_errors_line(report, notes);
    else
        start_line(report, needed_line(notes));
    switch (notes->stop) {
    case scan_stop::ended:
        append_needed(notes, level);
        message_text(", but the report ends");
        break;
    case scan_stop::mismatch:
        append_needed(notes, level);
        message_text("; the line reads ");
        append_shown(notes);
        break;
    case scan_stop::no_errors_line:
    case scan_stop::passed:
        break;
    }
    if (notes->early_conformance && notes->need == scan_need::conformance_line) {
        message_text(" (line ");
        message_number(notes->errors_line + 2);
        message_text(" begins with it, one line early)");
    }
    return output_send();
}

int explain_open_failure(const char *report, int error)
{
    // Nothing was read, but the line's form needs a number, so 1 stands in.
    start_line(report, 1);
    message_text("cannot be opened: ");
    message_text(std::strerror(error));
    return output_send();
}
