// Line-end repair: the copy loop of eolmend, kept apart from main so that
// tests and fuzzers can drive it with their own descriptors and buffer sizes.
#ifndef EOLMEND_MEND_H
#define EOLMEND_MEND_H

#include <cstddef>

enum mend_status {
    MEND_OK,         // all input read, all output written
    MEND_READ_ERROR, // reading the input failed; errno tells why
    MEND_WRITE_ERROR // writing the output failed; errno tells why
};

// The block size: reads of the input and, from a regular file, writes of the
// output are 128 KiB, the usual block size of a fast file copy.
constexpr std::size_t MEND_BLOCK = 128 * 1024;

// The working buffer eolmend uses: a block read, a block of mended output
// gathered for writing, and room for the CRs held at a block's end. A buffer
// of size bytes reads (size - 2) / 2 at a time.
constexpr std::size_t MEND_BUFFER_SIZE = 2 * MEND_BLOCK + 2;

// The smallest working buffer accepted: reads of two bytes.
constexpr std::size_t MEND_MIN_BUFFER = 6;

// Reads the first bytes of the input into buf, of size bytes: at least two
// unless the input ends first, so that its start can be looked at before the
// output is opened. Returns the count read, or -1 with errno set.
long mend_read_start(int in, char *buf, std::size_t size);

// Copies the input to out and repairs each line's end: where the character
// before a line's last is CR and the last is LF (or CR, on an unterminated
// last line), those two become one LF. buf, of size bytes, is the only
// working storage and already holds the first `first` bytes of the input
// (from mend_read_start). With gather, the output leaves in writes of whole
// blocks, the last excepted, which suits a regular file as input; without,
// what each read brings is written before the next read waits, which suits
// a pipe, socket or terminal. Lines may be of any length.
mend_status mend_copy(int in, int out, char *buf, std::size_t size, std::size_t first, bool gather);

#endif
