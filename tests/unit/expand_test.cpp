// eolmend's core writing to an output that acts as Windows text mode does:
// the core switches it to untranslated writes and writes each LF as CR LF
// itself, in whole blocks. The bytes must be those text mode wrote, wherever
// an LF falls against a block's edge.
#include "drop_cr.h"
#include "fake_fdio.h"
#include "mend.h"
#include "mend_runs.h"
#include "models.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

// Runs the core as eolmend does, into a Windows text-mode output.
mend_result mend_windows(const std::string &input, std::size_t buf_size, bool gather,
                         std::size_t chunk = 0, std::size_t read_fault = NEVER,
                         std::size_t write_fault = NEVER)
{
    fake_input in;
    in.data = input;
    if (chunk != 0)
        in.chunks.push_back(chunk);
    in.fail_at = read_fault;
    return mend_from(&in, buf_size, gather, write_fault, true);
}

std::string windows_model(const std::string &input)
{
    return text_mode_write_model(mend_model(input));
}

void expect_whole_blocks(const fake_output &out, std::size_t block)
{
    for (std::size_t i = 0; i + 1 < out.writes.size(); i++)
        ASSERT_EQ(out.writes[i], block) << "write " << i << " of " << out.writes.size();
}

TEST(ExpandLf, EachLoopCopiesWhatFitsWithLfAsCrLf)
{
    // Lines of every length around a vector step, into room that ends
    // everywhere: the copy stops only at the input's end, with the room
    // full, or before an LF that has one byte of room left.
    using loop_fn = std::size_t (*)(const char *, std::size_t, char *, std::size_t, std::size_t *);
    std::vector<std::pair<const char *, loop_fn>> loops{{"portable", copy_expanding_lf_portable}};
#ifdef EOLMEND_X86_LOOPS
    loops.push_back({"sse2", copy_expanding_lf_sse2});
    if (cpu_has_avx2())
        loops.push_back({"avx2", copy_expanding_lf_avx2});
#endif
    std::string input;
    for (std::size_t i = 0; input.size() < 3000; i++)
        input += std::string(i % 37, 'x') + (i % 5 == 0 ? "\n\n" : i % 3 == 0 ? "\r\n" : "\n");
    for (const auto &[name, loop] : loops) {
        for (std::size_t start : {0, 1, 15}) {
            std::string src = input.substr(start);
            std::string expected = text_mode_write_model(src);
            for (std::size_t room = 0; room <= expected.size() + 2; room += room < 80 ? 1 : 61) {
                SCOPED_TRACE(testing::Message() << name << ", from " << start << ", room " << room);
                std::string dst(room + 16, '#');
                std::size_t used = 0;
                std::size_t copied = loop(src.data(), src.size(), dst.data(), room, &used);
                std::string want = text_mode_write_model(src.substr(0, copied));
                ASSERT_EQ(dst.substr(0, used), want);
                ASSERT_EQ(dst.substr(room), std::string(16, '#')) << "wrote past the room";
                bool stopped_well = copied == src.size() || used == room ||
                                    (used + 1 == room && src[copied] == '\n');
                ASSERT_TRUE(stopped_well) << "copied " << copied << ", used " << used;
            }
        }
    }
}

TEST(ExpandLf, MatchesTextModeForEveryShortInputBufferAndReadSize)
{
    // Blocks of four to six bytes put every CR LF the expansion makes
    // across a block's edge, and every held CR across a read's edge.
    std::vector<std::string> inputs{""};
    for (std::size_t i = 0; i < inputs.size(); i++) {
        if (inputs[i].size() < 7)
            for (char c : {'a', '\r', '\n'})
                inputs.push_back(inputs[i] + c);
    }
    for (const std::string &input : inputs) {
        std::string expected = windows_model(input);
        for (std::size_t size = MEND_MIN_BUFFER; size <= MEND_MIN_BUFFER + 4; size++) {
            for (bool gather : {true, false}) {
                for (std::size_t chunk : {0, 1, 3}) {
                    mend_result r = mend_windows(input, size, gather, chunk);
                    SCOPED_TRACE(testing::Message()
                                 << testing::PrintToString(input) << ", buffer " << size
                                 << ", gather " << gather << ", reads of " << chunk);
                    ASSERT_EQ(r.error, 0);
                    ASSERT_EQ(r.out.untranslated_at, 0u) << "switched after a write";
                    ASSERT_EQ(r.out.data, expected);
                    if (gather)
                        expect_whole_blocks(r.out, mend_block(size));
                }
            }
        }
    }
}

TEST(ExpandLf, LineEndsAtTheEdgeOfA128KiBOutputBlock)
{
    // Each kind of line end, the LF that the repair makes of a last CR CR
    // included, is placed so that its LF falls on the last byte of the
    // first output block, or its CR there and its LF in the next block.
    // Earlier lines that gain a CR move the output's edge away from the
    // input's; reads come whole, or short as text mode makes them.
    const std::size_t block = MEND_BLOCK;
    const char *ends[] = {"\n", "\r\n", "\r\r\n", "\r\r\r\n", "\r\r"};
    for (const char *end : ends) {
        std::size_t lf_last = 0;
        std::size_t straddled = 0;
        for (std::size_t earlier : {0, 5}) {
            for (std::size_t length = block - 4 * earlier - 5; length <= block - 4 * earlier;
                 length++) {
                std::string input;
                for (std::size_t i = 0; i < earlier; i++)
                    input += "ab\n";
                input += std::string(length, 'x') + end;
                if (std::string(end) != "\r\r")
                    input += many_lines(2 * block);
                std::string expected = windows_model(input);
                lf_last += expected[block - 1] == '\n';
                straddled += expected[block - 1] == '\r' && expected[block] == '\n';
                for (bool gather : {true, false}) {
                    for (std::size_t chunk : {0, 1000}) {
                        SCOPED_TRACE(testing::Message()
                                     << testing::PrintToString(end) << " after " << length << ", "
                                     << earlier << " lines before, gather " << gather
                                     << ", reads of " << chunk);
                        mend_result r = mend_windows(input, MEND_BUFFER_SIZE, gather, chunk);
                        ASSERT_EQ(r.error, 0);
                        ASSERT_EQ(r.out.data, expected);
                        if (gather)
                            expect_whole_blocks(r.out, block);
                    }
                }
            }
        }
        // The table hits both edges for every kind of line end.
        EXPECT_GT(lf_last, 0u) << testing::PrintToString(end);
        EXPECT_GT(straddled, 0u) << testing::PrintToString(end);
    }
}

TEST(ExpandLf, WithoutGatheringEachReadIsWrittenBeforeTheNextRead)
{
    // As a filter, nothing settled waits in the expansion's block when the
    // next read starts: only the CRs held at a read's end, which may yet
    // become CR LF.
    std::string input = many_lines(3 * MEND_BLOCK);
    for (std::size_t chunk : {1000, 100000}) {
        mend_result r = mend_windows(input, MEND_BUFFER_SIZE, false, chunk);
        ASSERT_EQ(r.error, 0);
        ASSERT_EQ(r.out.data, windows_model(input));
        std::size_t written = 0;
        for (std::size_t i = 0; i < r.out.writes.size(); i++) {
            written += r.out.writes[i];
            std::size_t read = r.out.read_at_write[i];
            if (i + 1 < r.out.writes.size() && r.out.read_at_write[i + 1] == read)
                continue;
            std::size_t due = windows_model(input.substr(0, read)).size();
            ASSERT_LE(due - written, 2u) << "write " << i << ", reads of " << chunk;
        }
    }
}

TEST(ExpandLf, FaultsKeepWhatWasSettled)
{
    // A write fault: the output is the start of the right one, up to the
    // fault. A read fault: what was settled before it, the part of a block
    // that waited for more included, still goes out.
    std::string input = many_lines(3 * MEND_BLOCK);
    std::string expected = windows_model(input);
    for (bool gather : {true, false}) {
        for (std::size_t fault : {std::size_t{1}, MEND_BLOCK - 1, MEND_BLOCK + 17}) {
            SCOPED_TRACE(testing::Message() << "gather " << gather << ", fault at " << fault);
            mend_result w = mend_windows(input, MEND_BUFFER_SIZE, gather, 0, NEVER, fault);
            EXPECT_EQ(w.status, MEND_WRITE_ERROR);
            EXPECT_EQ(w.error, ENOSPC);
            EXPECT_EQ(w.out.data, expected.substr(0, fault));
            mend_result r = mend_windows(input, MEND_BUFFER_SIZE, gather, 0, fault);
            EXPECT_NE(r.status, MEND_WRITE_ERROR);
            EXPECT_EQ(r.error, EIO);
            std::size_t settled = windows_model(input.substr(0, fault)).size();
            EXPECT_GE(r.out.data.size() + 2, settled);
            EXPECT_EQ(r.out.data, expected.substr(0, r.out.data.size()));
        }
    }
}

} // namespace
