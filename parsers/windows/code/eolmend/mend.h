// Line-end repair: the copy loop of eolmend, kept apart from main so that
// tests and fuzzers can drive it with their own descriptors and buffer sizes.
#ifndef EOLMEND_MEND_H
#define EOLMEND_MEND_H

#include <cstddef>

// The block size: reads of the input and, from a regular file, writes of the
// output are 128 KiB, the usual block size of a fast file copy.
constexpr std::size_t MEND_BLOCK = 128 * 1024;

// The working buffer eolmend uses: a block read, a block of mended output
// gathered for writing, room for the CRs held at a block's end, and one more
// block where, on Windows, the output's LFs are written out as CR LF (unused
// elsewhere). A buffer of size bytes reads mend_block(size) at a time.
constexpr std::size_t MEND_BUFFER_SIZE = 3 * MEND_BLOCK + 2;

constexpr std::size_t mend_block(std::size_t size)
{
    return (size - 2) / 3;
}

// The smallest working buffer accepted: reads of four bytes, the longest
// byte-order mark.
constexpr std::size_t MEND_MIN_BUFFER = 3 * 4 + 2;

// Reads the input's first bytes into buf, of size bytes, until they can no
// longer begin a byte-order mark that eolmend refuses or the input ends, so
// that its start is known before the output is opened; a first byte that
// begins no such mark is enough. *got is the count read. Returns 0 or an
// errno value.
int mend_read_start(int in, char *buf, std::size_t size, std::size_t *got);

// "UTF-16" or "UTF-32" when p[0..n) starts with such a byte-order mark (FF FE
// 00 00 is UTF-32LE), else nullptr. Such text went through a byte-wise text
// mode damaged beyond what this repair can mend.
const char *refused_encoding(const char *p, std::size_t n);

// Copies the input to out and repairs each line's end: where the character
// before a line's last is CR and the last is LF (or CR, on an unterminated
// last line), those two become one LF. buf, of size bytes, is the only
// working storage and already holds the first `first` bytes of the input
// (from mend_read_start). With gather, the output leaves in writes of whole
// blocks, the last excepted, which suits a regular file as input; without,
// what each read brings is written before the next read waits, which suits
// a pipe, socket or terminal. Lines may be of any length.
//
// out is switched to untranslated writes first (write_untranslated). Where
// its writes were in Windows text mode, which wrote each LF as CR LF through
// a small buffer of its own, the copy writes each LF as CR LF itself, the
// LF that ends a last line CR CR included, so that the bytes stay the same
// and leave in blocks of the same size as elsewhere.
//
// Returns 0 or an errno value, with *failed set to the descriptor, in or
// out, that failed.
int mend_copy(int in, int out, char *buf, std::size_t size, std::size_t first, bool gather,
              int *failed);

#endif
