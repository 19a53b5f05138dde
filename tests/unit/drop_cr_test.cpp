// The copy loops that drop each CR before an LF against a byte-by-byte
// model: every loop the machine runs, on every length up to 100 and CR/LF
// runs at every place, so that each 16-, 32- and 64-byte edge and the short
// tails are crossed, into another buffer and in place. Input and output
// buffers have exactly the input's size, so that ASan catches a load or
// store outside them.
#include "bytes/drop_cr.h"
#include "models.h"
#include "rng.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace {

using copy_fn = std::size_t (*)(const char *, std::size_t, char *);

struct loop_case {
    const char *name;
    copy_fn copy;
};

// A loop shows as its name in test names and messages, not as its bytes.
void PrintTo(const loop_case &loop, std::ostream *os)
{
    *os << loop.name;
}

std::vector<loop_case> loops_on_this_machine()
{
    std::vector<loop_case> loops{{"portable", copy_without_cr_before_lf_portable},
                                 {"chosen", copy_without_cr_before_lf}};
#ifdef TOOL_VECTOR_X86
    loops.push_back({"sse2", copy_without_cr_before_lf_sse2});
    if (cpu_has_avx2())
        loops.push_back({"avx2", copy_without_cr_before_lf_avx2});
    if (cpu_has_avx512_vbmi2())
        loops.push_back({"avx512", copy_without_cr_before_lf_avx512});
#endif
    return loops;
}

std::string shown(std::string_view s)
{
    std::string out;
    for (char c : s)
        out += c == '\r' ? "\\r" : c == '\n' ? "\\n" : std::string(1, c);
    return out;
}

class CopyLoop : public testing::TestWithParam<loop_case> {
  protected:
    // Copies input through the loop under test, from and to buffers of
    // exactly its size.
    std::string copy(std::string_view input) const
    {
        std::unique_ptr<char[]> src(new char[input.size()]);
        std::unique_ptr<char[]> dst(new char[input.size()]);
        if (!input.empty())
            std::memcpy(src.get(), input.data(), input.size());
        std::size_t n = GetParam().copy(src.get(), input.size(), dst.get());
        EXPECT_LE(n, input.size());
        std::string out(dst.get(), std::min(n, input.size()));
        // In place, as Windows text mode reads, the same bytes must come.
        std::size_t k = GetParam().copy(src.get(), input.size(), src.get());
        EXPECT_EQ(std::string(src.get(), std::min(k, input.size())), out) << "in place";
        return out;
    }

    // Names the first place where the copy leaves the model, and the input
    // around it.
    void expect_model(std::string_view input) const
    {
        std::string got = copy(input);
        std::string want = copy_loop_model(input);
        if (got == want)
            return;
        std::size_t at = 0;
        while (at < got.size() && at < want.size() && got[at] == want[at])
            at++;
        std::size_t from = at < 40 ? 0 : at - 40;
        FAIL() << "input of " << input.size() << " bytes, " << got.size() << " out, " << want.size()
               << " expected; first difference at output byte " << at << "; input from byte "
               << from << ": \"" << shown(input.substr(from, 120)) << "\"";
    }
};

// Runs placed around the edges of the vector steps: line ends, CRs that
// stay, and windows with two or more CRs to drop.
const char *const RUNS[] = {"\r\n",      "\r\r\n",     "\r\r\r\n",    "\r",           "\r\r",
                            "\n",        "\n\r",       "\r\n\r\n",    "\r\r\n\r\r\n", "\n\r\n",
                            "\r\nx\r\n", "\r\n\r\r\n", "\r\n\r\n\r\n"};

TEST_P(CopyLoop, MatchesTheModelWithOneRunAtEveryPlace)
{
    for (std::size_t length = 0; length <= 100; length++) {
        expect_model(std::string(length, 'x'));
        for (const char *run : RUNS)
            for (std::size_t at = 0; at + std::strlen(run) <= length; at++) {
                std::string input(length, 'x');
                input.replace(at, std::strlen(run), run);
                expect_model(input);
                if (HasFatalFailure())
                    return;
            }
    }
}

TEST_P(CopyLoop, MatchesTheModelWithTwoRunsInOneWindow)
{
    // CR LF and CR CR LF pairs up to 40 bytes apart, starting at every place
    // of a 100-byte input: one, two or more drops in a 16- or 32-byte step.
    for (const char *first : {"\r\n", "\r\r\n", "\r"})
        for (const char *second : {"\r\n", "\r\r\n", "\r\n\r\n"})
            for (std::size_t at = 0; at < 100; at++)
                for (std::size_t gap = 0; gap <= 40; gap++) {
                    std::string input(100, 'x');
                    std::size_t second_at = at + std::strlen(first) + gap;
                    if (second_at + std::strlen(second) > input.size())
                        break;
                    input.replace(at, std::strlen(first), first);
                    input.replace(second_at, std::strlen(second), second);
                    expect_model(input);
                    if (HasFatalFailure())
                        return;
                }
}

TEST_P(CopyLoop, MatchesTheModelForEveryShortStringAtTheEdges)
{
    // Every string of up to 6 characters from CR, LF and x, alone and
    // written over a 72-byte input at the places around the step edges.
    std::vector<std::string> all{""};
    for (std::size_t i = 0; i < all.size(); i++)
        if (all[i].size() < 6)
            for (char c : {'\r', '\n', 'x'})
                all.push_back(all[i] + c);
    for (const std::string &s : all) {
        expect_model(s);
        for (std::size_t at : {0, 10, 13, 15, 16, 26, 29, 31, 32, 58, 61, 63, 64, 66}) {
            std::string input(72, 'x');
            input.replace(at, s.size(), s);
            expect_model(input);
        }
        if (HasFatalFailure())
            return;
    }
}

TEST_P(CopyLoop, TouchesNothingBeyondTheInputAndOutput)
{
    // In eolmend the bytes behind a slice are whatever the buffer holds
    // there, and may be a stale LF: a loop that reads past the end takes it
    // for a line end and drops the CR in the last place. An LF stands behind
    // the input here, and marks behind the output, so that such a fault shows
    // without ASan. Each run ends at every length up to 100: at the end of
    // each 16- and 32-byte step, and inside the tail.
    for (std::size_t length = 1; length <= 100; length++) {
        for (std::string_view run : {"\r", "\r\r", "\n\r", "\r\n", "\r\r\n"}) {
            if (run.size() > length)
                continue;
            std::string input = std::string(length - run.size(), 'x') + std::string(run);
            std::string src = input + '\n';
            std::string dst(length + 64, '#');
            std::size_t n = GetParam().copy(src.data(), length, dst.data());
            ASSERT_EQ(dst.substr(0, std::min(n, length)), copy_loop_model(input))
                << "\"" << shown(input) << "\"";
            ASSERT_EQ(dst.substr(length), std::string(64, '#')) << "\"" << shown(input) << "\"";
        }
    }
}

TEST_P(CopyLoop, MatchesTheModelInEveryLaneOfLongInputs)
{
    // A CR LF at every place of inputs of several hundred bytes, so that it
    // stands in every lane of many 16- and 32-byte steps, alone, with a
    // second one in the same step or the next, and with CR LF at both ends:
    // a lane read or blended at a wrong offset drops another byte.
    for (std::size_t length : {300, 333, 449}) {
        for (std::size_t at = 0; at + 2 <= length; at++) {
            for (std::size_t second : {at, at + 2, at + 5, at + 31, at + 33}) {
                std::string input(length, 'x');
                input.replace(at, 2, "\r\n");
                if (second > at && second + 2 <= length)
                    input.replace(second, 2, "\r\n");
                expect_model(input);
                input.replace(0, 2, "\r\n");
                input.replace(length - 2, 2, "\r\n");
                expect_model(input);
                if (HasFatalFailure())
                    return;
            }
        }
    }
}

TEST_P(CopyLoop, MatchesTheModelOnDenseAndLongInputs)
{
    // Dense CR/LF mixes of every length up to 100, then slices of up to the
    // 128 KiB eolmend reads, from dense to sparse line ends.
    rng r{42};
    for (std::size_t length = 0; length <= 100; length++)
        for (int round = 0; round < 20; round++) {
            std::string input(length, 'x');
            for (char &c : input)
                c = "\r\nx"[r.below(3)];
            expect_model(input);
        }
    for (std::size_t length : {1000, 4099, 65536, 131071, 131072}) {
        for (std::uint32_t spacing : {2, 8, 40, 1000}) {
            std::string input(length, 'x');
            for (char &c : input) {
                std::uint32_t pick = r.below(spacing);
                c = pick == 0 ? '\r' : pick == 1 ? '\n' : static_cast<char>('a' + r.below(26));
            }
            expect_model(input);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(EveryLoop, CopyLoop, testing::ValuesIn(loops_on_this_machine()),
                         [](const testing::TestParamInfo<loop_case> &info) {
                             return std::string(info.param.name);
                         });

TEST(CopyLoopChoice, IsTheForcedLoopOrTheWidestTheCpuRuns)
{
    copy_loop expected = copy_loop::portable;
#ifdef TOOL_VECTOR_X86
#if defined(VECTOR_LOOPS_SSE2)
    expected = copy_loop::sse2;
#elif defined(VECTOR_LOOPS_AVX2)
    expected = copy_loop::avx2;
#else
    expected = cpu_has_avx512_vbmi2() ? copy_loop::avx512
               : cpu_has_avx2()       ? copy_loop::avx2
                                      : copy_loop::sse2;
#endif
#endif
    EXPECT_STREQ(copy_loop_name(chosen_copy_loop()), copy_loop_name(expected));
    // Run under an emulated CPU, the loop it must get is known beforehand,
    // whatever cpu_has_avx2 says.
    if (const char *on_this_cpu = std::getenv("EXPECTED_COPY_LOOP")) {
        EXPECT_STREQ(copy_loop_name(chosen_copy_loop()), on_this_cpu);
    }
    RecordProperty("copy_loop", copy_loop_name(chosen_copy_loop()));
}

} // namespace
