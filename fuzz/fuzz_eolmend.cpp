// Runs eolmend's core on fuzzer-chosen bytes with a fuzzer-chosen buffer size
// and compares the output with the reference model.
//
// Input: byte 0 picks the buffer size (the smallest accepted plus that value,
// or the tool's own size for 0xff); the rest is the file to mend.
#include "mend.h"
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

// Mends input through memory streams; returns the output.
std::string run_core(std::string &input, std::size_t size)
{
    // The buffer has exactly the chosen size, so that ASan sees any overrun.
    std::unique_ptr<char[]> buf(new char[size]);
    std::FILE *in = fmemopen(input.data(), input.size(), "r");
    char *out_data = nullptr;
    std::size_t out_size = 0;
    std::FILE *out = open_memstream(&out_data, &out_size);
    if (in == nullptr || out == nullptr)
        std::abort();
    mend_status status = mend_stream(in, out, buf.get(), size);
    if (std::fclose(out) != 0 || std::fclose(in) != 0)
        std::abort();
    std::string output(out_data, out_size);
    std::free(out_data);
    if (status != MEND_OK)
        report_mismatch("mend_stream failed on a memory stream", input, size);
    return output;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size == 0)
        return 0;
    std::size_t buf_size = buffer_size(data[0]);
    std::string input(reinterpret_cast<const char *>(data + 1), size - 1);
    std::string output = run_core(input, buf_size);
    if (output != mend_model(input))
        report_mismatch("output differs from the model", input, buf_size);
    return 0;
}
