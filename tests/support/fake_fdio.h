// In-memory descriptors that stand in for files, pipes and failing disks
// when tests and fuzzers drive the cores through fdio.h.
#ifndef TESTS_FAKE_FDIO_H
#define TESTS_FAKE_FDIO_H

#include "io/text_mode.h"

#include <cerrno>
#include <cstddef>
#include <string>
#include <vector>

constexpr std::size_t NEVER = static_cast<std::size_t>(-1);

// An input: its reads deliver data in pieces no longer than the next entry
// of chunks (cycled; empty means as much as asked for), as a pipe does. The
// read that reaches fail_at fails with error; with fail_once, the reads after
// it go on where it stopped, as a retried device read may, else every later
// read fails too.
struct fake_input {
    std::string data;
    std::vector<std::size_t> chunks;
    std::size_t fail_at = NEVER;
    int error = EIO;
    bool fail_once = false;
    // With windows, reads go through the text mode of text_mode.h, as they
    // do on Windows, until read_untranslated; without, nothing is translated.
    bool windows = false;
    // Filled in by the reads: where data stood when read_untranslated was
    // called (NEVER if it was not), and how many reads were made.
    std::size_t untranslated_at = NEVER;
    std::size_t reads = 0;
    std::size_t pos = 0;
    bool failed = false;
    text_input text = {};
};

// An output: what was written, and the length of each write. Once
// fail_after bytes have been taken, every write fails with error; the write
// that crosses that count takes its bytes up to it first.
struct fake_output {
    std::string data;
    std::vector<std::size_t> writes;
    std::size_t fail_after = NEVER;
    int error = ENOSPC;
    // If set: how far this input had been read at each write.
    const fake_input *watch = nullptr;
    std::vector<std::size_t> read_at_write;
    // With windows, writes go through the text mode of text_mode.h (each LF
    // as CR LF), as they do on Windows; writes then holds the writes made
    // underneath.
    bool windows = false;
};

// Descriptors for the fakes, valid until fake_close. A descriptor that was
// not given out fails every call with EBADF.
int fake_open(fake_input *in);
int fake_open(fake_output *out);
void fake_close(int fd);

#endif
