// Windows text mode, done by the tools themselves so that it costs little
// more than a plain copy: reading turns CR LF into LF, leaves a lone CR and
// ends at the first Ctrl-Z (0x1A); writing turns LF into CR LF. The bytes are
// those of the C runtime's text-mode _read and _write on files and pipes
// (tests/wine/text_mode_diff.cpp holds the two side by side). Portable code:
// fdio_windows.cpp uses it for every descriptor that is not a character
// device (a console, NUL), and tests and fuzzers use it everywhere.
#ifndef TOOL_TEXT_MODE_H
#define TOOL_TEXT_MODE_H

#include "bytes/expand_lf.h" // the expansion write_text makes, for its callers' tests

#include <cstddef>

// The raw reads and writes underneath: fdio.h's contract, untranslated.
using raw_read_fn = int (*)(int fd, char *buf, std::size_t n, std::size_t *got);
using raw_write_fn = int (*)(int fd, const char *p, std::size_t n);

// What text-mode reading of one descriptor carries from one read to the
// next. Zero-initialised, it starts reading.
struct text_input {
    bool untranslated; // set once switched to untranslated reads
    bool ended;        // a Ctrl-Z was read: nothing more is delivered
    bool has_pending;  // a byte read from the descriptor, not yet delivered
    char pending;      // (a CR that may turn out to be half of a CR LF)
};

// Reads up to n bytes into buf through raw, as fdio.h's read_some does:
// returns as soon as some have come, *got 0 at the end of the input, which a
// Ctrl-Z makes for good. A CR that ends what raw delivered is held until the
// next byte shows whether it begins a CR LF, as the runtime's read does.
// With t->untranslated set, the bytes are delivered as read.
int read_text(text_input *t, raw_read_fn raw, int fd, char *buf, std::size_t n, std::size_t *got);

// For a copy that does text mode itself, in one pass with its own work
// (bytes/text_mend.h): reads up to n bytes into buf through raw as they are,
// after the byte that read_text holds back, if any, which comes alone; *got
// 0 once read_text has met a Ctrl-Z.
int read_text_untranslated(text_input *t, raw_read_fn raw, int fd, char *buf, std::size_t n,
                           std::size_t *got);

// The room write_text needs: each write carries TEXT_WRITE_CHUNK bytes of the
// caller's, at most twice that once its LFs are CR LF. 128 KiB is the block
// of eolmend's copy (mend.h says why), so that each of its writes takes one
// write underneath: 8 per MiB where the runtime's text mode made one per
// 2 KiB under Wine (bench/README.md). eolmend's copy between two files or
// pipes does text mode itself (read_text_untranslated, bytes/text_mend.h)
// and writes whole blocks; write_text serves the rest (a console's input).
constexpr std::size_t TEXT_WRITE_CHUNK = 128 * 1024;
constexpr std::size_t TEXT_WRITE_ROOM = 2 * TEXT_WRITE_CHUNK;

// Writes all n bytes at p through raw with each LF as CR LF, in writes of at
// most TEXT_WRITE_CHUNK bytes of p, expanded into room (TEXT_WRITE_ROOM bytes).
// Nothing is held back: all is written when it returns 0.
int write_text(raw_write_fn raw, int fd, const char *p, std::size_t n, char *room);

#endif
