// Line-end repair: the copy loop of eolmend, kept apart from main so that
// tests and fuzzers can drive it with their own streams and buffer sizes.
#ifndef EOLMEND_MEND_H
#define EOLMEND_MEND_H

#include <cstddef>
#include <cstdio>

enum mend_status {
    MEND_OK,         // all input read, all output handed to the stream
    MEND_READ_ERROR, // reading the input failed; errno tells why
    MEND_WRITE_ERROR // writing the output failed; errno tells why
};

// The working buffer eolmend uses: reads of 128 KiB, the usual block size
// of a fast file copy, and room for a mended block with the CRs carried
// into it. A buffer of size bytes reads (size - 2) / 2 at a time.
constexpr std::size_t MEND_BUFFER_SIZE = 2 * 128 * 1024 + 2;

// The smallest working buffer mend_stream accepts: reads of one byte.
constexpr std::size_t MEND_MIN_BUFFER = 4;

// Copies in to out and repairs each line's end: where the character before a
// line's last is CR and the last is LF (or CR, on an unterminated last line),
// those two become one LF. Lines may be of any length; buf, of size bytes, is
// the only working storage. Neither stream is flushed or closed. Writes are
// whole blocks, so an unbuffered out saves a copy and a write per block.
mend_status mend_stream(std::FILE *in, std::FILE *out, char *buf, std::size_t size);

#endif
