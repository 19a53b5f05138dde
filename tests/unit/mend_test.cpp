// eolmend's core against the reference model, over every buffer edge, and
// with read and write faults injected well inside the file.
#include "fault_stream.h"
#include "mend.h"
#include "models.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <memory>
#include <string>
#include <vector>

namespace {

struct mend_result {
    mend_status status;
    int error;
    std::string output;
};

// Runs the core from in, which it closes, into a sink that fails after
// write_fault bytes.
mend_result mend_from(std::FILE *in, std::size_t buf_size, std::size_t write_fault = NEVER)
{
    mend_result r{MEND_OK, 0, ""};
    std::unique_ptr<char[]> buf(new char[buf_size]);
    std::FILE *out = open_failing_writer(&r.output, write_fault, ENOSPC);
    EXPECT_NE(in, nullptr);
    EXPECT_NE(out, nullptr);
    errno = 0;
    r.status = mend_stream(in, out, buf.get(), buf_size);
    r.error = errno;
    std::fclose(in);
    std::fclose(out);
    return r;
}

mend_result mend(std::string_view input, std::size_t buf_size, std::size_t read_fault = NEVER,
                 std::size_t write_fault = NEVER)
{
    return mend_from(open_failing_reader(input, read_fault, EIO), buf_size, write_fault);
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

// Lines ending in CR LF, CR CR LF and plain LF, with a CR CR end at last.
std::string many_lines(std::size_t bytes)
{
    const char *ends[] = {"\r\n", "\r\r\n", "\n", "\r\r\r\n"};
    std::string s;
    for (std::size_t i = 0; s.size() < bytes; i++)
        s += std::string(i % 97, 'x') + ends[i % 4];
    return s + "tail\r\r";
}

TEST(MendStream, MatchesTheModelForEveryShortInputAndSmallBuffer)
{
    // Inputs longer than the buffer put every CR run across a read's edge.
    for (const std::string &input : all_strings("a\r\n", 7)) {
        std::string expected = mend_model(input);
        for (std::size_t size = MEND_MIN_BUFFER; size <= 10; size++) {
            mend_result r = mend(input, size);
            ASSERT_EQ(r.status, MEND_OK);
            ASSERT_EQ(r.output, expected) << "input \"" << input << "\", buffer " << size;
        }
    }
}

TEST(MendStream, ReadFailureInsideTheFileIsReported)
{
    struct {
        std::size_t buf_size, input_size, fail_after;
    } cases[] = {
        {MEND_MIN_BUFFER, 5000, 3001},
        {64, 10000, 5000},
        {MEND_BUFFER_SIZE, 600 * 1024, 300 * 1024 + 17},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "buffer " << c.buf_size << ", fault at " << c.fail_after);
        std::string input = many_lines(c.input_size);
        mend_result r = mend(input, c.buf_size, c.fail_after);
        EXPECT_EQ(r.status, MEND_READ_ERROR);
        EXPECT_EQ(r.error, EIO);
        // What was written before the fault is the start of the right output.
        EXPECT_GT(r.output.size(), c.fail_after / 2);
        EXPECT_EQ(r.output, mend_model(input).substr(0, r.output.size()));
    }
}

TEST(MendStream, WriteFailureInsideTheFileIsReported)
{
    struct {
        std::size_t buf_size, input_size, fail_after;
    } cases[] = {
        {MEND_MIN_BUFFER, 100 * 1024, 20 * 1024 + 1},
        {64, 100 * 1024, 50 * 1024},
        {MEND_BUFFER_SIZE, 600 * 1024, 300 * 1024 + 17},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "buffer " << c.buf_size << ", fault at " << c.fail_after);
        std::string input = many_lines(c.input_size);
        mend_result r = mend(input, c.buf_size, NEVER, c.fail_after);
        EXPECT_EQ(r.status, MEND_WRITE_ERROR);
        EXPECT_EQ(r.error, ENOSPC);
        EXPECT_EQ(r.output, mend_model(input).substr(0, c.fail_after));
    }
}

TEST(MendStream, ReadFailureAtAnyPointWritesOnlyWhatIsSettled)
{
    // CRs held back at a fault must not be written as if the input had ended.
    const std::string input = "a\r\r\rb\r\r\nc\r\rx\r\r\n\r\r";
    std::string expected = mend_model(input);
    for (std::size_t size = MEND_MIN_BUFFER; size <= 6; size++) {
        for (std::size_t fault = 0; fault < input.size(); fault++) {
            SCOPED_TRACE(testing::Message() << "buffer " << size << ", fault at " << fault);
            mend_result r = mend(input, size, fault);
            EXPECT_EQ(r.status, MEND_READ_ERROR);
            EXPECT_EQ(r.output, expected.substr(0, r.output.size()));
        }
    }
}

TEST(MendStream, ReadFailureStopsTheCopyEvenIfReadsWouldGoOn)
{
    // Nothing behind a failed read is copied, though the stream would go on.
    const std::string input = "ab\r\r\ncd\r\n" + std::string(5000, 'x') + "\r\r\n";
    for (std::size_t size : {MEND_MIN_BUFFER, std::size_t{64}, MEND_BUFFER_SIZE}) {
        SCOPED_TRACE(testing::Message() << "buffer " << size);
        mend_result r = mend_from(open_flaky_reader(input, 4, EIO), size);
        EXPECT_EQ(r.status, MEND_READ_ERROR);
        EXPECT_EQ(r.error, EIO);
        EXPECT_LE(r.output.size(), 4u) << "output " << r.output;
        EXPECT_EQ(r.output, mend_model(input).substr(0, r.output.size()));
    }
}

} // namespace
