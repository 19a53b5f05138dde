// Line-end repair: the copy loop of eolmend, kept apart from main so that
// tests and fuzzers can drive it with their own descriptors and buffer sizes.
#ifndef EOLMEND_MEND_H
#define EOLMEND_MEND_H

#include <cstddef>

// The block: reads of the input and, from a regular file, writes of the
// output are 128 KiB, the size GNU coreutils chose for cat and cp by
// measurement as the smallest that keeps the cost per system call down
// (src/ioblksize.h, 2014). Here, 128 MiB of mixed line ends to /dev/null
// (bash bench/run --loops): 16 KiB blocks 70-141 ms, 64 KiB 49-91, 128 KiB
// 51-78, 1 MiB 38-68, within the noise of 128 KiB at 8 times the memory.
constexpr std::size_t MEND_BLOCK = 128 * 1024;

// The CRs held back at a block's edge: a CR there may be followed by the LF
// that makes it a line end, and CR CR at the end of the input ends the last
// line.
constexpr std::size_t MEND_MAX_CARRY = 2;

// The working buffer eolmend uses, in two regions: the block read, then the
// mended output gathered for writing, which has room for a block and the CRs
// held at its edge.
constexpr std::size_t MEND_READ_AREA = MEND_BLOCK;
constexpr std::size_t MEND_OUTPUT_AREA = MEND_BLOCK + MEND_MAX_CARRY;
constexpr std::size_t MEND_BUFFER_SIZE = MEND_READ_AREA + MEND_OUTPUT_AREA;

// The size of each read that a working buffer of buffer_size bytes allows.
constexpr std::size_t read_size_for(std::size_t buffer_size)
{
    return (buffer_size - MEND_MAX_CARRY) / 2;
}

// The smallest working buffer accepted: reads of four bytes, the longest
// byte-order mark.
constexpr std::size_t MEND_MIN_BUFFER = 2 * 4 + MEND_MAX_CARRY;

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
// a pipe, socket or terminal. Lines may be of any length. Where both
// descriptors are in the tools' own text mode (fdio.h: own_text_mode, on
// Windows), their bytes are read and written untranslated and text mode's
// reading and writing are done in the same pass as the repair
// (bytes/text_mend.h): gathered, those writes are whole blocks too.
//
// Returns 0 or an errno value, with *failed set to the descriptor, in or
// out, that failed.
int mend_copy(int in, int out, char *buf, std::size_t size, std::size_t first, bool gather,
              int *failed);

#endif
