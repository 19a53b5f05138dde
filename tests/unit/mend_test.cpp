// eolmend's core against the reference model, over every buffer edge, with
// the reads of a file and of a pipe, and with read and write faults
// injected well inside the file. The tables run in two columns: POSIX, where
// nothing is translated, and Windows, where both descriptors are in text mode
// (text_mode.h) and the model is mend_windows_model.
#include "eolmend/mend.h"
#include "fake_fdio.h"
#include "mend_runs.h"
#include "models.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <memory>
#include <string>
#include <vector>

namespace {

mend_result mend(const std::string &input, std::size_t buf_size, bool gather = true,
                 std::vector<std::size_t> chunks = {}, std::size_t read_fault = NEVER,
                 std::size_t write_fault = NEVER, bool windows = false)
{
    fake_input in;
    in.data = input;
    in.chunks = std::move(chunks);
    in.fail_at = read_fault;
    return mend_from(&in, buf_size, gather, write_fault, windows);
}

// A platform's column: how its descriptors read and write, and its model.
struct column {
    const char *name;
    bool windows;
    std::string (*model)(std::string_view);
    // Without gathering: the most bytes of settled output a read may leave
    // unwritten (CRs held in the copy, and in text mode's read), and whether
    // that holds after every write underneath or only after a read's last
    // (text mode writes what one read brings in several).
    std::size_t held;
    bool every_write;
};

// Test names show the column's name, not the struct's bytes.
void PrintTo(const column &c, std::ostream *os)
{
    *os << c.name;
}

const column POSIX{"Posix", false, mend_model, 2, true};
const column WINDOWS{"WindowsTextMode", true, mend_windows_model, 3, false};

class Mend : public testing::TestWithParam<column> {
  protected:
    mend_result run(const std::string &input, std::size_t buf_size, bool gather = true,
                    std::vector<std::size_t> chunks = {}, std::size_t read_fault = NEVER,
                    std::size_t write_fault = NEVER) const
    {
        return mend(input, buf_size, gather, std::move(chunks), read_fault, write_fault,
                    GetParam().windows);
    }
};

INSTANTIATE_TEST_SUITE_P(Columns, Mend, testing::Values(POSIX, WINDOWS),
                         [](const testing::TestParamInfo<column> &c) { return c.param.name; });

// Gathered, the output leaves in writes of exactly a block, the last
// excepted, in text mode too (LF as CR LF): as many as the output fills.
void expect_whole_blocks(const fake_output &out, std::size_t block)
{
    ASSERT_EQ(out.writes.size(), (out.data.size() + block - 1) / block);
    for (std::size_t i = 0; i + 1 < out.writes.size(); i++)
        ASSERT_EQ(out.writes[i], block) << "write " << i;
}

// Every string of up to max_length characters drawn from alphabet.
std::vector<std::string> all_strings(std::string_view alphabet, std::size_t max_length)
{
    std::vector<std::string> all{""};
    for (std::size_t i = 0; i < all.size(); i++) {
        if (all[i].size() == max_length)
            continue;
        for (char c : alphabet)
            all.push_back(all[i] + c);
    }
    return all;
}

// What the core has settled, and must have written, once it has read prefix
// and the next read fails: the model's output for prefix followed by a byte
// that ends no line, less that byte and the CRs (up to two) held back at the
// end for what would follow them.
std::string settled(std::string_view prefix)
{
    std::string out = mend_model(std::string(prefix) + "x");
    out.pop_back();
    for (int i = 0; i < 2 && !out.empty() && out.back() == '\r'; i++)
        out.pop_back();
    return out;
}

// What a read fault at fault must leave in the output r made of input:
// exactly what was settled, and the start of the right output. In text mode
// the file's bytes are mended in one pass that holds back one last CR only:
// all else is settled, written with LF as CR LF.
void expect_settled(const column &c, const std::string &input, std::size_t fault,
                    const mend_result &r)
{
    std::string prefix = input.substr(0, fault);
    if (!c.windows) {
        EXPECT_EQ(r.out.data, settled(prefix));
        return;
    }
    std::string out = mend_windows_model(prefix + "x");
    out.pop_back();
    if (!prefix.empty() && prefix.back() == '\r')
        out.pop_back();
    EXPECT_EQ(r.out.data, out);
    EXPECT_EQ(r.out.data, mend_windows_model(input).substr(0, r.out.data.size()));
}

TEST_P(Mend, MatchesTheModelForEveryShortInputBufferAndReadSize)
{
    // Inputs longer than the buffer put every CR run across a read's edge;
    // reads of one to three bytes do the same as a pipe would. Blocks of
    // four to six bytes put every CR LF the Windows expansion makes across a
    // block's edge, and every CR text mode holds across a read's edge.
    const column &c = GetParam();
    for (const std::string &input : all_strings("a\r\n", 7)) {
        std::string expected = c.model(input);
        for (std::size_t size = MEND_MIN_BUFFER; size <= MEND_MIN_BUFFER + 4; size++) {
            for (bool gather : {true, false}) {
                for (std::size_t chunk : {0, 1, 3}) {
                    SCOPED_TRACE(testing::Message()
                                 << testing::PrintToString(input) << ", buffer " << size
                                 << ", gather " << gather << ", chunk " << chunk);
                    std::vector<std::size_t> chunks;
                    if (chunk != 0)
                        chunks.push_back(chunk);
                    mend_result r = run(input, size, gather, chunks);
                    ASSERT_EQ(r.status, MEND_OK);
                    ASSERT_EQ(r.error, 0);
                    ASSERT_EQ(r.out.data, expected);
                    if (gather)
                        expect_whole_blocks(r.out, read_size_for(size));
                }
            }
        }
    }
}

TEST(MendCopy, GatheredWritesAreWholeBlocksWhereverTheirEdgesFall)
{
    // The output's block edge falls before, inside and after a CR run, and
    // dropped CRs earlier on shift it away from the input's edge; reads come
    // whole, or short as Windows text mode makes them.
    const std::size_t block = MEND_BLOCK;
    for (std::size_t dropped : {0, 1, 5}) {
        for (std::size_t before = 0; before <= 5; before++) {
            std::string input;
            for (std::size_t i = 0; i < dropped; i++)
                input += "ab\r\n";
            input += std::string(block - 3 * dropped - 4 + before, 'x');
            input += "\r\r\r\ny\r\r\n" + many_lines(2 * block + 77);
            for (std::size_t chunk : {0, 1000}) {
                SCOPED_TRACE(testing::Message() << dropped << " dropped, " << before
                                                << " further on, reads of " << chunk);
                std::vector<std::size_t> chunks;
                if (chunk != 0)
                    chunks.push_back(chunk);
                mend_result r = mend(input, MEND_BUFFER_SIZE, true, chunks);
                ASSERT_EQ(r.status, MEND_OK);
                ASSERT_EQ(r.out.data, mend_model(input));
                for (std::size_t i = 0; i + 1 < r.out.writes.size(); i++)
                    ASSERT_EQ(r.out.writes[i], block) << "write " << i;
            }
        }
    }
}

TEST_P(Mend, WithoutGatheringEachReadIsWrittenBeforeTheNextRead)
{
    // As a filter: what a read brings leaves before the next read, all but
    // the CRs held at its end, which wait for what follows them (POSIX: at
    // most two CRs, or the LF that CR CR became; text mode: one more, held
    // by its read).
    const column &c = GetParam();
    struct {
        std::size_t bytes, chunk;
    } rows[] = {
        {5000, 1}, {5000, 7}, {5000, 100}, {3 * MEND_BLOCK, 1000}, {3 * MEND_BLOCK, 100000}};
    for (const auto &row : rows) {
        std::string input = many_lines(row.bytes);
        mend_result r = run(input, MEND_BUFFER_SIZE, false, {row.chunk});
        ASSERT_EQ(r.status, MEND_OK);
        ASSERT_EQ(r.error, 0);
        ASSERT_EQ(r.out.data, c.model(input));
        std::size_t written = 0;
        for (std::size_t i = 0; i < r.out.writes.size(); i++) {
            written += r.out.writes[i];
            std::size_t read = r.out.read_at_write[i];
            if (!c.every_write && i + 1 < r.out.writes.size() && r.out.read_at_write[i + 1] == read)
                continue;
            std::size_t due = c.model(input.substr(0, read)).size();
            ASSERT_LE(due - written, c.held)
                << "write " << i << ", " << row.bytes << " bytes, reads of " << row.chunk;
        }
        // No read ends with output settled but unwritten: one write a read.
        if (!c.windows) {
            EXPECT_GE(r.out.writes.size(), input.size() / row.chunk * 9 / 10);
        }
    }
}

TEST(MendCopy, StartReadsOnlyWhileAMarkItRefusesMayBeginThere)
{
    // Fed a byte at a time, as a producer that waits for an answer does.
    using namespace std::string_literals;
    struct {
        std::string input;
        std::size_t expected;
        const char *refused;
    } cases[] = {{"", 0, nullptr},
                 {"a", 1, nullptr},
                 {"ab", 1, nullptr},
                 {"\n\n", 1, nullptr},
                 {"\xef\xbb\xbf", 1, nullptr},
                 {"\xfe\xff", 2, "UTF-16"},
                 {"\xfe\xff"
                  "ab",
                  2, "UTF-16"},
                 {"\xff\xfe", 2, "UTF-16"},
                 {"\xff\xfe"
                  "ab",
                  3, "UTF-16"},
                 {"\xff\xfe\x00"
                  "a"s,
                  4, "UTF-16"},
                 {"\xff\xfe\x00\x00x"s, 4, "UTF-32"},
                 {"\x00"
                  "a"s,
                  2, nullptr},
                 {"\x00\x00\xfe"s, 3, nullptr},
                 {"\x00\x00\xfe\xffx"s, 4, "UTF-32"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.input));
        fake_input in;
        in.data = c.input;
        in.chunks = {1};
        int fd = fake_open(&in);
        char buf[MEND_MIN_BUFFER];
        std::size_t got = 0;
        EXPECT_EQ(mend_read_start(fd, buf, sizeof buf, &got), 0);
        EXPECT_EQ(got, c.expected);
        const char *refused = refused_encoding(buf, got);
        EXPECT_STREQ(refused, c.refused);
        fake_close(fd);
    }
}

TEST_P(Mend, ReadFailureInsideTheFileIsReported)
{
    const column &c = GetParam();
    struct {
        std::size_t buf_size, input_size, fail_at;
        bool gather;
    } cases[] = {
        {MEND_MIN_BUFFER, 5000, 3001, true},
        {64, 10000, 5000, false},
        {MEND_BUFFER_SIZE, 600 * 1024, 300 * 1024 + 17, true},
        {MEND_BUFFER_SIZE, 600 * 1024, 300 * 1024 + 17, false},
        {MEND_BUFFER_SIZE, 600, 0, true},
        // The first byte, and on either side of a block's edge.
        {MEND_BUFFER_SIZE, 3 * MEND_BLOCK, 1, true},
        {MEND_BUFFER_SIZE, 3 * MEND_BLOCK, 1, false},
        {MEND_BUFFER_SIZE, 3 * MEND_BLOCK, MEND_BLOCK - 1, true},
        {MEND_BUFFER_SIZE, 3 * MEND_BLOCK, MEND_BLOCK - 1, false},
        {MEND_BUFFER_SIZE, 3 * MEND_BLOCK, MEND_BLOCK + 17, true},
        {MEND_BUFFER_SIZE, 3 * MEND_BLOCK, MEND_BLOCK + 17, false},
    };
    for (const auto &k : cases) {
        SCOPED_TRACE(testing::Message() << "buffer " << k.buf_size << ", fault at " << k.fail_at
                                        << ", gather " << k.gather);
        std::string input = many_lines(k.input_size);
        mend_result r = run(input, k.buf_size, k.gather, {}, k.fail_at);
        EXPECT_EQ(r.status, MEND_READ_ERROR);
        EXPECT_EQ(r.error, EIO);
        // All that was settled before the fault is written, and no more.
        expect_settled(c, input, k.fail_at, r);
    }
    // The write of what was settled fails too: that failure is the output's.
    std::string input = many_lines(600 * 1024);
    mend_result r = run(input, MEND_BUFFER_SIZE, true, {}, 300 * 1024 + 17, 270 * 1024);
    EXPECT_EQ(r.status, MEND_WRITE_ERROR);
    EXPECT_EQ(r.error, ENOSPC);
    EXPECT_EQ(r.out.data, c.model(input).substr(0, 270 * 1024));
}

TEST_P(Mend, WriteFailureIsReportedWhereverItFalls)
{
    // The output is the start of the right one, up to the fault.
    const column &c = GetParam();
    struct {
        std::size_t buf_size, input_size, fail_after;
    } cases[] = {
        {MEND_MIN_BUFFER, 100 * 1024, 20 * 1024 + 1},
        {64, 100 * 1024, 50 * 1024},
        {MEND_BUFFER_SIZE, 600 * 1024, 300 * 1024 + 17},
        {MEND_BUFFER_SIZE, 3 * MEND_BLOCK, 1},
        {MEND_BUFFER_SIZE, 3 * MEND_BLOCK, MEND_BLOCK - 1},
        {MEND_BUFFER_SIZE, 3 * MEND_BLOCK, MEND_BLOCK + 17},
    };
    for (const auto &k : cases) {
        for (bool gather : {true, false}) {
            SCOPED_TRACE(testing::Message() << "buffer " << k.buf_size << ", fault at "
                                            << k.fail_after << ", gather " << gather);
            std::string input = many_lines(k.input_size);
            mend_result r = run(input, k.buf_size, gather, {}, NEVER, k.fail_after);
            EXPECT_EQ(r.status, MEND_WRITE_ERROR);
            EXPECT_EQ(r.error, ENOSPC);
            EXPECT_EQ(r.out.data, c.model(input).substr(0, k.fail_after));
        }
    }
    // The very last byte: the LF that ends a last line x CR CR.
    for (bool gather : {true, false}) {
        mend_result r = run("x\r\r", MEND_BUFFER_SIZE, gather, {}, NEVER, 1);
        EXPECT_EQ(r.status, MEND_WRITE_ERROR);
        EXPECT_EQ(r.out.data, "x");
    }
}

TEST_P(Mend, ReadFailureAtAnyPointWritesOnlyWhatIsSettled)
{
    // CRs held back at a fault must not be written as if the input had ended.
    const column &c = GetParam();
    const std::string input = "a\r\r\rb\r\r\nc\r\rx\r\r\n\r\r";
    for (std::size_t size = MEND_MIN_BUFFER; size <= MEND_MIN_BUFFER + 2; size++) {
        for (std::size_t fault = 0; fault < input.size(); fault++) {
            SCOPED_TRACE(testing::Message() << "buffer " << size << ", fault at " << fault);
            mend_result r = run(input, size, size % 2 == 0, {}, fault);
            EXPECT_EQ(r.status, MEND_READ_ERROR);
            expect_settled(c, input, fault, r);
        }
    }
}

TEST_P(Mend, ReadFailureStopsTheCopyEvenIfReadsWouldGoOn)
{
    // Nothing behind a failed read is copied, though the input would go on.
    const column &c = GetParam();
    const std::string input = "ab\r\r\ncd\r\n" + std::string(5000, 'x') + "\r\r\n";
    for (std::size_t size : {MEND_MIN_BUFFER, std::size_t{64}, MEND_BUFFER_SIZE}) {
        SCOPED_TRACE(testing::Message() << "buffer " << size);
        fake_input in;
        in.data = input;
        in.fail_at = 4;
        in.fail_once = true;
        mend_result r = mend_from(&in, size, true, NEVER, c.windows);
        EXPECT_EQ(r.status, MEND_READ_ERROR);
        EXPECT_EQ(r.error, EIO);
        expect_settled(c, input, 4, r);
    }
}

} // namespace
