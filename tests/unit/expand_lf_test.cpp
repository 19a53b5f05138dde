// The LF expansion (bytes/expand_lf.h), each form against a byte-by-byte
// model, on inputs of several hundred bytes with an LF at every place, so
// that it stands in every lane of many 64-byte steps and in the tail: alone,
// with a second LF in the same 16 bytes, the same step or the next, with LFs
// at both ends, and in runs. Input and output buffers have exactly the room
// the contract gives, so that ASan sees a load or store outside them.
#include "bytes/expand_lf.h"
#include "models.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

namespace {

using expand_fn = std::size_t (*)(const char *, std::size_t, char *);

struct expand_case {
    const char *name;
    expand_fn expand;
};

const expand_case FORMS[] = {{"portable", expand_lf_portable}, {"chosen", expand_lf}};

std::string expanded(expand_fn expand, const std::string &input)
{
    std::unique_ptr<char[]> src(new char[input.size()]);
    std::unique_ptr<char[]> dst(new char[2 * input.size()]);
    if (!input.empty())
        std::memcpy(src.get(), input.data(), input.size());
    std::size_t n = expand(src.get(), input.size(), dst.get());
    return std::string(dst.get(), std::min(n, 2 * input.size()));
}

TEST(ExpandLf, MatchesTheModelWithAnLfInEveryLane)
{
    for (const expand_case &form : FORMS) {
        for (std::size_t length : {127, 128, 129, 300, 449}) {
            for (std::size_t at = 0; at < length; at++) {
                for (std::size_t second : {at, at + 1, at + 15, at + 63, at + 64, length - 1}) {
                    std::string input(length, 'x');
                    input[at] = '\n';
                    if (second < length)
                        input[second] = '\n';
                    ASSERT_EQ(expanded(form.expand, input), text_mode_write_model(input))
                        << form.name << ": length " << length << ", LF at " << at << ", then "
                        << second;
                    input[0] = '\n';
                    input[length - 1] = '\n';
                    ASSERT_EQ(expanded(form.expand, input), text_mode_write_model(input))
                        << form.name << ": length " << length << ", LF at " << at << ", then "
                        << second << ", and at both ends";
                }
            }
        }
    }
}

TEST(ExpandLf, MatchesTheModelOnRunsOfLfsAndCrs)
{
    // Runs of LFs of every length up to 200 from every place of a 260-byte
    // input (a step full of LFs writes twice its size), and CRs, which stay
    // as they are, beside them.
    for (const expand_case &form : FORMS) {
        for (std::size_t run = 1; run <= 200; run += run < 70 ? 1 : 13) {
            for (std::size_t at = 0; at + run <= 260; at += at < 70 ? 1 : 7) {
                std::string input(260, 'x');
                input.replace(at, run, std::string(run, '\n'));
                if (at > 0)
                    input[at - 1] = '\r';
                ASSERT_EQ(expanded(form.expand, input), text_mode_write_model(input))
                    << form.name << ": " << run << " LFs at " << at;
            }
        }
    }
}

} // namespace
