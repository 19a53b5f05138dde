// Runs eolmend's core on fuzzer-chosen bytes with a fuzzer-chosen buffer
// size, read size and write policy, and compares the output with the
// reference model.
//
// Input: byte 0 picks the buffer size (the smallest accepted plus that value,
// or the tool's own size for 0xff); byte 1 picks, in its low 6 bits, the size
// of each read (0 for whole reads, as from a file), in bit 6 descriptors in
// Windows text mode (text_mode.h: CR LF read as LF, a Ctrl-Z ends the input,
// LF written as CR LF), and in its top bit whether the writes are gathered
// into whole blocks; the rest is the file to mend.
#include "eolmend/mend.h"
#include "fake_fdio.h"
#include "models.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

namespace {

std::size_t buffer_size(std::uint8_t choice)
{
    return choice == 0xff ? MEND_BUFFER_SIZE : MEND_MIN_BUFFER + choice;
}

[[noreturn]] void report_mismatch(const char *what, const std::string &input, std::size_t size)
{
    std::fprintf(stderr, "fuzz_eolmend: %s (buffer of %zu bytes, input of %zu bytes)\n", what, size,
                 input.size());
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size < 2)
        return 0;
    std::size_t buf_size = buffer_size(data[0]);
    bool gather = (data[1] & 0x80) != 0;
    fake_input in;
    in.data.assign(reinterpret_cast<const char *>(data + 2), size - 2);
    if ((data[1] & 0x3f) != 0)
        in.chunks.push_back(data[1] & 0x3f);
    fake_output out;
    out.windows = (data[1] & 0x40) != 0;
    in.windows = out.windows;
    // The buffer has exactly the chosen size, so that ASan sees any overrun.
    std::unique_ptr<char[]> buf(new char[buf_size]);
    int in_fd = fake_open(&in);
    int out_fd = fake_open(&out);
    std::size_t first = 0;
    if (mend_read_start(in_fd, buf.get(), buf_size, &first) != 0)
        report_mismatch("the first read failed", in.data, buf_size);
    int failed = in_fd;
    int error = mend_copy(in_fd, out_fd, buf.get(), buf_size, first, gather, &failed);
    fake_close(in_fd);
    fake_close(out_fd);
    if (error != 0)
        report_mismatch("mend_copy failed on memory", in.data, buf_size);
    std::string expected = out.windows ? mend_windows_model(in.data) : mend_model(in.data);
    if (out.data != expected)
        report_mismatch("output differs from the model", in.data, buf_size);
    // Gathered, every write but the last is one whole block, in text mode
    // too (LF as CR LF), and there are as many as the output fills.
    std::size_t block = read_size_for(buf_size);
    if (gather && out.writes.size() != (out.data.size() + block - 1) / block)
        report_mismatch("gathered writes are not as many as the blocks", in.data, buf_size);
    for (std::size_t i = 0; gather && i + 1 < out.writes.size(); i++) {
        if (out.writes[i] != block)
            report_mismatch("a gathered write is not a whole block", in.data, buf_size);
    }
    return 0;
}
