// Runs zeroscan's core on a fuzzer-chosen report, level and buffer size and
// compares the verdict with the reference model.
//
// Input: byte 0 picks the buffer size (the smallest accepted plus that value,
// or the tool's own size for 0xff), byte 1 the level; the rest is the report.
#include "models.h"
#include "scan.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

namespace {

std::size_t buffer_size(std::uint8_t choice)
{
    return choice == 0xff ? SCAN_BUFFER_SIZE : SCAN_MIN_BUFFER + choice;
}

// Levels that mean 1, 2 and the full check, in the forms a caller may give.
const char *const LEVELS[] = {"1", "2", "", "3", "12", "21", "x", "0"};

const char *level_of(std::uint8_t choice)
{
    return LEVELS[choice % (sizeof LEVELS / sizeof LEVELS[0])];
}

int run_core(std::string &report, const char *level, std::size_t size)
{
    // The buffer has exactly the chosen size, so that ASan sees any overrun.
    std::unique_ptr<char[]> buf(new char[size]);
    std::FILE *in = fmemopen(report.data(), report.size(), "r");
    if (in == nullptr)
        std::abort();
    int verdict = scan_report(in, level, buf.get(), size);
    std::fclose(in);
    return verdict;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size < 2)
        return 0;
    std::size_t buf_size = buffer_size(data[0]);
    const char *level = level_of(data[1]);
    std::string report(reinterpret_cast<const char *>(data + 2), size - 2);
    int verdict = run_core(report, level, buf_size);
    int expected = scan_model(report, level[0]);
    if (verdict != expected) {
        std::fprintf(stderr,
                     "fuzz_zeroscan: verdict %d, model %d (level \"%s\", buffer of %zu bytes, "
                     "report of %zu bytes)\n",
                     verdict, expected, level, buf_size, report.size());
        std::abort();
    }
    return 0;
}
