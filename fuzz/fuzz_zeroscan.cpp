// Runs zeroscan's core on a fuzzer-chosen report, level, buffer size and read
// size and compares the verdict with the reference model.
//
// Input: byte 0 picks, in its low 7 bits, the buffer size (the smallest
// accepted plus that value, or the tool's own size for 0x7f) and in its top
// bit a report read in Windows text mode (text_mode.h); byte 1 the level (its
// low 3 bits) and the most a read delivers (its high 5 bits: 0 as much as
// asked, as a file does, else that many bytes, as a pipe does); the rest is
// the report.
#include "fake_fdio.h"
#include "models.h"
#include "zeroscan/scan.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

std::size_t buffer_size(std::uint8_t choice)
{
    choice &= 0x7f;
    return choice == 0x7f ? SCAN_BUFFER_SIZE : SCAN_MIN_BUFFER + choice;
}

// Levels that mean 1, 2 and the full check, in the forms a caller may give.
const char *const LEVELS[] = {"1", "2", "", "3", "12", "21", "x", "0"};

const char *level_of(std::uint8_t choice)
{
    return LEVELS[choice % 8];
}

std::vector<std::size_t> chunks_of(std::uint8_t choice)
{
    if (choice / 8 == 0)
        return {};
    return {static_cast<std::size_t>(choice / 8)};
}

[[noreturn]] void disagree(const char *what, const char *level, std::size_t buf_size,
                           const fake_input &in)
{
    std::fprintf(stderr,
                 "fuzz_zeroscan: %s (level \"%s\", buffer of %zu bytes, reads of %zu bytes, "
                 "report of %zu bytes)\n",
                 what, level, buf_size, in.chunks.empty() ? 0 : in.chunks[0], in.data.size());
    std::abort();
}

int run_core(fake_input *in, const char *level, std::size_t size)
{
    // The buffer has exactly the chosen size, so that ASan sees any overrun.
    std::unique_ptr<char[]> buf(new char[size]);
    int fd = fake_open(in);
    if (fd < 0)
        std::abort();
    int verdict = scan_report(fd, level, buf.get(), size);
    fake_close(fd);
    return verdict;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size < 2)
        return 0;
    std::size_t buf_size = buffer_size(data[0]);
    const char *level = level_of(data[1]);
    fake_input in;
    in.data.assign(reinterpret_cast<const char *>(data + 2), size - 2);
    in.chunks = chunks_of(data[1]);
    in.windows = (data[0] & 0x80) != 0;
    int verdict = run_core(&in, level, buf_size);
    int expected =
        in.windows ? scan_windows_model(in.data, level[0]) : scan_model(in.data, level[0]);
    if (verdict != expected)
        disagree(verdict == VERDICT_PASS ? "pass, the model fails" : "fail, the model passes",
                 level, buf_size, in);
    // Reads turn untranslated right behind a UTF-16 or UTF-32 mark, and only
    // there.
    if (in.untranslated_at != untranslated_from(in.data))
        disagree("untranslated reads from the wrong place", level, buf_size, in);
    // A pass is answered from the lines that decide it, without reading on
    // (in text mode a CR at a read's end may wait for the byte after it).
    std::size_t decided =
        in.windows ? std::string_view::npos : scan_model_passing_prefix(in.data, level[0]);
    if (decided != std::string_view::npos) {
        fake_input cut;
        cut.data = in.data;
        cut.chunks = in.chunks;
        cut.fail_at = decided;
        if (run_core(&cut, level, buf_size) != VERDICT_PASS || cut.failed)
            disagree("read on past the lines that decide a pass", level, buf_size, cut);
    }
    return 0;
}
