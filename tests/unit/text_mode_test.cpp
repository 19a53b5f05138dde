// Windows text mode as the tools do it (text_mode.h): reads against the
// runtime's rules (CR LF as LF, a Ctrl-Z ends the input, a CR at a read's
// edge held until the next byte is known), writes with LF as CR LF, and
// eolmend's core at the edge of a block in that mode, as it runs on Windows
// (mend_test.cpp runs the core's other tables in that mode too).
// tests/wine/text_mode_diff.cpp holds the same reads against the runtime
// itself.
#include "eolmend/mend.h"
#include "fake_fdio.h"
#include "io/fdio.h"
#include "io/text_mode.h"
#include "mend_runs.h"
#include "models.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

// Runs the core as eolmend does on Windows.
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

// Gathered, the output leaves in writes of exactly a block, the last
// excepted: the CR LF that text mode makes of an LF may fall across them.
void expect_whole_blocks(const fake_output &out, std::size_t block)
{
    ASSERT_EQ(out.writes.size(), (out.data.size() + block - 1) / block);
    for (std::size_t i = 0; i + 1 < out.writes.size(); i++)
        ASSERT_EQ(out.writes[i], block) << "write " << i;
}

// Reads all of raw through text mode, asking for want bytes a time, with
// raw delivered in pieces of chunk (0: as asked). Stops at the first read
// that gives nothing; *reads counts the reads made.
std::string read_all(const std::string &raw, std::size_t want, std::size_t chunk,
                     std::size_t *reads = nullptr)
{
    fake_input in;
    in.data = raw;
    in.windows = true;
    if (chunk != 0)
        in.chunks.push_back(chunk);
    int fd = fake_open(&in);
    std::string text;
    std::unique_ptr<char[]> buf(new char[want]);
    for (std::size_t n = 0; reads == nullptr || ++*reads != 0;) {
        EXPECT_EQ(read_some(fd, buf.get(), want, &n), 0);
        EXPECT_LE(n, want);
        if (n == 0)
            break;
        text.append(buf.get(), n);
    }
    // The end is for good: a Ctrl-Z ends the input though bytes follow.
    std::size_t n = 1;
    EXPECT_EQ(read_some(fd, buf.get(), want, &n), 0);
    EXPECT_EQ(n, 0u) << "a read after the end gave bytes";
    fake_close(fd);
    return text;
}

std::string shown(const std::string &s)
{
    return testing::PrintToString(s);
}

TEST(TextModeRead, MatchesTheRuntimeForEveryShortInputAndReadSize)
{
    // Every input of up to six bytes of a, CR, LF and Ctrl-Z, read with
    // every small request and delivery size: CR LF falls across every edge,
    // and a CR meets a request for one byte.
    std::vector<std::string> inputs{""};
    for (std::size_t i = 0; i < inputs.size(); i++) {
        if (inputs[i].size() < 6)
            for (char c : {'a', '\r', '\n', '\x1a'})
                inputs.push_back(inputs[i] + c);
    }
    for (const std::string &input : inputs) {
        std::string expected = text_mode_read_model(input);
        for (std::size_t want : {1, 2, 3, 64}) {
            for (std::size_t chunk : {0, 1, 2, 3}) {
                ASSERT_EQ(read_all(input, want, chunk), expected)
                    << shown(input) << ", reads of " << want << ", pieces of " << chunk;
            }
        }
    }
}

TEST(TextModeRead, EdgesThatMatter)
{
    const std::size_t block = 128 * 1024;
    const std::string big(block, 'x');
    struct row {
        const char *what;
        std::string raw;
        std::size_t want;
        std::size_t chunk;
    };
    const row rows[] = {
        {"CR LF split across two reads", "ab\r\ncd", 3, 0},
        {"CR LF split across two pieces of a pipe", "ab\r\ncd", 64, 3},
        {"CR at the end of the input", "ab\r", 64, 0},
        {"CR CR at the end", "ab\r\r", 3, 0},
        {"CR then Ctrl-Z", "ab\r\x1a\r\n", 64, 0},
        {"CR then Ctrl-Z across reads", "ab\r\x1a\r\n", 3, 0},
        {"Ctrl-Z as the first byte", "\x1a\r\nab", 64, 0},
        {"Ctrl-Z right after a 128 KiB edge", big + "\x1a" + big, block, 0},
        {"Ctrl-Z as the last byte of a 128 KiB read", big.substr(1) + "\x1a" + big, block, 0},
        {"CR LF across a 128 KiB edge", big.substr(1) + "\r\n" + big, block, 0},
        {"CR CR LF across a 128 KiB edge", big.substr(2) + "\r\r\n" + big, block, 0},
        {"a pipe that delivers one byte at a time", "a\r\r\nb\r\x1a", 64, 1},
        {"a lone CR before a byte asked for alone", "\rb\r\r\n", 1, 0},
    };
    for (const row &r : rows) {
        std::size_t reads = 0;
        EXPECT_EQ(read_all(r.raw, r.want, r.chunk, &reads), text_mode_read_model(r.raw)) << r.what;
    }
}

TEST(TextModeRead, ReadsOfABlockTakeOneReadUnderneath)
{
    // A CR at the end of a piece is held, not read ahead for: a file read in
    // blocks costs one read of the descriptor per block.
    std::string raw;
    while (raw.size() < 4 * 128 * 1024)
        raw += "line\r\n";
    fake_input in;
    in.data = raw;
    in.windows = true;
    int fd = fake_open(&in);
    std::unique_ptr<char[]> buf(new char[128 * 1024]);
    std::size_t n = 0;
    std::size_t calls = 0;
    do {
        ASSERT_EQ(read_some(fd, buf.get(), 128 * 1024, &n), 0);
        calls++;
    } while (n != 0);
    fake_close(fd);
    EXPECT_EQ(in.reads, calls);
}

TEST(TextModeRead, AHeldCrSurvivesAFailedReadAndAnUntranslatedSwitch)
{
    // A failed read after a held CR: the CR comes with the reads after it,
    // also where it turns out to be a lone CR (a lost CR before an LF would
    // not show), and where the read after it asks for one byte alone.
    char buf[8];
    std::size_t n = 0;
    for (const char *raw : {"ab\r\ncd", "ab\rcd"}) {
        for (std::size_t want : {sizeof buf, std::size_t{1}}) {
            SCOPED_TRACE(testing::Message() << shown(raw) << ", reads of " << want);
            fake_input in;
            in.data = raw;
            in.windows = true;
            in.chunks = {3};
            in.fail_at = 3;
            in.fail_once = true;
            int fd = fake_open(&in);
            std::string text;
            int error = 0;
            while ((error = read_some(fd, buf, want, &n)) == 0 && n != 0)
                text.append(buf, n);
            EXPECT_EQ(error, EIO);
            EXPECT_EQ(text, "ab");
            while (read_some(fd, buf, want, &n) == 0 && n != 0)
                text.append(buf, n);
            EXPECT_EQ(text, text_mode_read_model(raw));
            fake_close(fd);
        }
    }

    // Switched to untranslated with a CR held: the CR comes as it is.
    fake_input raw;
    raw.data = "ab\r\r\nx";
    raw.windows = true;
    raw.chunks = {3};
    int fd = fake_open(&raw);
    ASSERT_EQ(read_some(fd, buf, sizeof buf, &n), 0);
    EXPECT_EQ(std::string(buf, n), "ab");
    read_untranslated(fd);
    std::string rest;
    while (read_some(fd, buf, sizeof buf, &n) == 0 && n != 0)
        rest.append(buf, n);
    EXPECT_EQ(rest, "\r\r\nx");
    fake_close(fd);
}

TEST(TextModeWrite, EachLoopExpandsEveryLfAndStaysInsideItsBuffers)
{
    // Lines of every length around a vector step, from every start, into a
    // buffer of exactly twice the input's size, so that ASan sees any store
    // past it; marks behind that room show such a store without ASan.
    std::string input;
    for (std::size_t i = 0; input.size() < 600; i++)
        input += std::string(i % 37, 'x') + (i % 5 == 0 ? "\n\n" : i % 3 == 0 ? "\r\n" : "\n");
    input += std::string(40, '\n');
    using expand_fn = std::size_t (*)(const char *, std::size_t, char *);
    for (auto [name, expand] : {std::pair<const char *, expand_fn>{"portable", expand_lf_portable},
                                {"chosen", expand_lf}}) {
        for (std::size_t start = 0; start < input.size(); start += start < 80 ? 1 : 23) {
            for (std::size_t length : {std::size_t{0}, std::size_t{1}, std::size_t{31},
                                       std::size_t{32}, std::size_t{33}, input.size()}) {
                std::string src = input.substr(start, length);
                std::unique_ptr<char[]> s(new char[src.size() + 1]);
                std::unique_ptr<char[]> d(new char[2 * src.size() + 64]);
                std::memcpy(s.get(), src.data(), src.size());
                std::memset(d.get() + 2 * src.size(), '#', 64);
                std::size_t n = expand(s.get(), src.size(), d.get());
                ASSERT_EQ(std::string(d.get(), n), text_mode_write_model(src))
                    << name << ", from " << start << ", " << src.size() << " bytes";
                ASSERT_EQ(std::string(d.get() + 2 * src.size(), 64), std::string(64, '#'))
                    << name << ", from " << start << ", " << src.size() << " bytes";
            }
        }
    }
}

TEST(TextModeWrite, WritesCarryAtMostAChunkAndHoldNothingBack)
{
    // 300 KiB of LFs and lines: three writes underneath, the first two of
    // 128 KiB of the caller's bytes each, and everything written on return.
    std::string text;
    for (std::size_t i = 0; text.size() < 300 * 1024; i++)
        text += std::string(i % 50, 'y') + "\n";
    fake_output out;
    out.windows = true;
    int fd = fake_open(&out);
    ASSERT_EQ(write_all(fd, text.data(), text.size()), 0);
    fake_close(fd);
    EXPECT_EQ(out.data, text_mode_write_model(text));
    ASSERT_EQ(out.writes.size(), 3u);
    EXPECT_EQ(out.writes[0], text_mode_write_model(text.substr(0, TEXT_WRITE_CHUNK)).size());
    for (std::size_t w : out.writes)
        EXPECT_LE(w, TEXT_WRITE_ROOM);
    // A failed write underneath is the caller's failure.
    fake_output full;
    full.windows = true;
    full.fail_after = 1000;
    fd = fake_open(&full);
    EXPECT_EQ(write_all(fd, text.data(), text.size()), ENOSPC);
    fake_close(fd);
    EXPECT_EQ(full.data, text_mode_write_model(text).substr(0, 1000));
}

TEST(MendOnWindows, LineEndsAtTheEdgeOfA128KiBOutputBlock)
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
                std::string expected = mend_windows_model(input);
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

} // namespace
