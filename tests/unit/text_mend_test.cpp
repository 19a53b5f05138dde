// The one pass of eolmend's Windows column (bytes/text_mend.h), each loop
// the machine runs, against the three passes it stands for: text-mode
// reading, the CR rule and text-mode writing (mend_windows_model). The input
// comes in pieces, so that a CR is held across every edge, into output
// rooms so small that the pass stops short, and from and into buffers of
// exactly their size, so that ASan catches a load or store outside them.
#include "bytes/text_mend.h"
#include "models.h"
#include "rng.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace {

using text_mend_fn = std::size_t (*)(text_mend_state *, const char *, std::size_t, char *,
                                     std::size_t, std::size_t *);

struct pass_case {
    const char *name;
    text_mend_fn pass;
};

void PrintTo(const pass_case &pass, std::ostream *os)
{
    *os << pass.name;
}

std::vector<pass_case> passes_on_this_machine()
{
    std::vector<pass_case> passes{{"portable", mend_text_bytes_portable},
                                  {"chosen", mend_text_bytes}};
#ifdef TOOL_VECTOR_X86
    passes.push_back({"sse2", mend_text_bytes_sse2});
    if (cpu_has_avx2())
        passes.push_back({"avx2", mend_text_bytes_avx2});
    if (cpu_has_avx512_vbmi2())
        passes.push_back({"avx512", mend_text_bytes_avx512});
#endif
    return passes;
}

std::string shown(std::string_view s)
{
    std::string out;
    for (char c : s)
        out += c == '\r' ? "\\r" : c == '\n' ? "\\n" : c == '\x1a' ? "^Z" : std::string(1, c);
    return out;
}

class TextMend : public testing::TestWithParam<pass_case> {
  protected:
    // Runs the pass over input in pieces of piece bytes (0: whole), each
    // call into a room of room bytes, as eolmend's copy does, then ends it.
    std::string run(std::string_view input, std::size_t piece, std::size_t room) const
    {
        text_mend_state t{};
        std::string out;
        if (piece == 0)
            piece = input.size() + 1;
        for (std::size_t at = 0; at < input.size() && !t.ended; at += piece) {
            std::size_t n = std::min(piece, input.size() - at);
            std::unique_ptr<char[]> src(new char[n]);
            std::memcpy(src.get(), input.data() + at, n);
            for (std::size_t taken = 0; taken < n && !t.ended;) {
                std::unique_ptr<char[]> dst(new char[room]);
                std::size_t written = 0;
                std::size_t k =
                    GetParam().pass(&t, src.get() + taken, n - taken, dst.get(), room, &written);
                EXPECT_LE(written, room);
                if (k == 0 && written == 0 && !t.ended) {
                    ADD_FAILURE() << "no progress with " << room << " bytes of room";
                    return out;
                }
                out.append(dst.get(), written);
                taken += k;
            }
        }
        char last = 0;
        out.append(&last, mend_text_end(&t, &last));
        return out;
    }

    void expect_model(std::string_view input, std::size_t piece = 0, std::size_t room = 1024) const
    {
        std::string got = run(input, piece, room);
        std::string want = mend_windows_model(input);
        if (got == want)
            return;
        std::size_t at = 0;
        while (at < got.size() && at < want.size() && got[at] == want[at])
            at++;
        std::size_t from = at < 40 ? 0 : at - 40;
        FAIL() << "input of " << input.size() << " bytes in pieces of " << piece << ", room "
               << room << ": " << got.size() << " out, " << want.size()
               << " expected; first difference at output byte " << at << "; input from byte "
               << from << ": \"" << shown(input.substr(from, 120)) << "\"";
    }
};

INSTANTIATE_TEST_SUITE_P(EveryLoop, TextMend, testing::ValuesIn(passes_on_this_machine()),
                         [](const testing::TestParamInfo<pass_case> &c) { return c.param.name; });

TEST_P(TextMend, MatchesTheThreePassesForEveryShortInput)
{
    // Every input of up to 7 bytes of x, CR, LF and Ctrl-Z, whole and a byte
    // a call, and in rooms of 2 and 3 bytes: every CR run at the end of a
    // piece and of the input, and a Ctrl-Z after each.
    std::vector<std::string> all{""};
    for (std::size_t i = 0; i < all.size(); i++)
        if (all[i].size() < 7)
            for (char c : {'x', '\r', '\n', '\x1a'})
                all.push_back(all[i] + c);
    for (const std::string &input : all) {
        for (std::size_t piece : {0, 1, 2})
            for (std::size_t room : {2, 3, 64})
                expect_model(input, piece, room);
        if (HasFatalFailure())
            return;
    }
}

// Line ends and CR runs that the pass treats each its own way.
const char *const RUNS[] = {"\n",     "\r\n", "\r\r\n", "\r\r\r\n", "\r",       "\r\r",
                            "\r\x1a", "\x1a", "\n\r",   "\r\n\r\n", "\r\r\n\n", "\n\n"};

TEST_P(TextMend, MatchesInEveryLaneOfLongInputs)
{
    // Each run at every place of inputs of a few 64-byte steps, alone, with
    // a second in the same step or the next, and with runs at both ends; in
    // one piece, and in pieces that end at and next to a step's edge, so
    // that a CR is held across steps and across calls.
    for (std::size_t length : {200, 333}) {
        for (const char *run : RUNS) {
            std::size_t len = std::strlen(run);
            for (std::size_t at = 0; at + len <= length; at++) {
                for (std::size_t second :
                     {at, at + len, at + 3, at + 31, at + 32, at + 63, at + 64, at + 65}) {
                    std::string input(length, 'x');
                    input.replace(at, len, run);
                    if (second > at && second + 2 <= length)
                        input.replace(second, 2, "\r\n");
                    expect_model(input);
                    input.replace(0, 3, "\r\r\n");
                    input.replace(length - 2, 2, "\r\r");
                    for (std::size_t piece : {0, 64, 129})
                        expect_model(input, piece);
                    if (HasFatalFailure())
                        return;
                }
            }
        }
    }
}

TEST_P(TextMend, MatchesOnMixedLinesInEveryRoom)
{
    // Lines of 0 to 80 bytes with every kind of line end, the last cut by a
    // Ctrl-Z or not, through rooms around the vector step's needs (192
    // bytes, 129 for the AVX-512 step) and pieces around its reads (128).
    rng r{38};
    const char *ends[] = {"\n", "\r\n", "\r\r\n", "\r\r\r\n", "\r", "\r\r"};
    for (int round = 0; round < 40; round++) {
        std::string input;
        while (input.size() < 3000) {
            input += std::string(r.below(81), static_cast<char>('a' + r.below(26)));
            input += ends[r.below(6)];
        }
        if (round % 4 == 0)
            input[r.below(3000)] = '\x1a';
        for (std::size_t piece : {0, 31, 127, 128, 1000})
            for (std::size_t room : {2, 64, 65, 66, 128, 129, 130, 191, 192, 193, 400, 8000})
                expect_model(input, piece, room);
        if (HasFatalFailure())
            return;
    }
}

TEST_P(TextMend, MatchesOnTheDensestSteps)
{
    // Steps where every line end is a change: LF throughout (64 CRs put in,
    // 128 bytes out of 64), CR CR LF throughout (a CR left out every third
    // byte, the fewest bytes kept), CR LF and CR runs, each from every
    // offset, in rooms around the AVX-512 step's 129 bytes.
    for (const char *unit : {"\n", "\r\r\n", "\r\n", "\r\r\r\n", "\r\r", "x\n"}) {
        for (std::size_t offset = 0; offset < 4; offset++) {
            std::string input(offset, 'x');
            while (input.size() < 400)
                input += unit;
            for (std::size_t piece : {0, 64, 65})
                for (std::size_t room : {2, 128, 129, 130, 1000})
                    expect_model(input, piece, room);
            if (HasFatalFailure())
                return;
        }
    }
}

TEST(TextMendChoice, RunsTheCrRulesLoop)
{
    // The pass is chosen with the CR rule's loop: a choice made apart could
    // hand a CPU without AVX2 the AVX2 pass. Under the emulated CPUs
    // (copy_loop_on_*) each loop runs here and must agree with the portable.
    rng r{7};
    std::string input;
    while (input.size() < 100000)
        input += std::string(r.below(90), 'y') + (r.below(2) != 0 ? "\r\r\n" : "\n");
    std::string want(2 * input.size() + 2, '\0');
    std::string got(2 * input.size() + 2, '\0');
    text_mend_state a{};
    text_mend_state b{};
    std::size_t wn = 0;
    std::size_t gn = 0;
    mend_text_bytes_portable(&a, input.data(), input.size(), want.data(), want.size(), &wn);
    mend_text_bytes(&b, input.data(), input.size(), got.data(), got.size(), &gn);
    EXPECT_EQ(got.substr(0, gn), want.substr(0, wn));
}

} // namespace
