// eolmend --check's reading against the copy's models: on every short input
// of the bytes that matter, in both columns, with buffers and pipe reads
// that cut it anywhere, a change is found exactly where the model's output
// first differs from the input, on the right line; a failed read is its
// error.
#include "eolmend/check.h"
#include "eolmend/mend.h"
#include "fake_fdio.h"
#include "models.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <memory>
#include <string>
#include <vector>

namespace {

struct found_or_error {
    int error;
    change c;
};

found_or_error check(const std::string &input, bool text_mode, std::size_t buf_size,
                     std::vector<std::size_t> chunks = {}, std::size_t read_fault = NEVER)
{
    fake_input in;
    in.data = input;
    in.chunks = std::move(chunks);
    in.fail_at = read_fault;
    std::unique_ptr<char[]> buf(new char[buf_size]);
    int fd = fake_open(&in);
    found_or_error result = {};
    std::size_t first = 0;
    result.error = mend_read_start(fd, buf.get(), buf_size, &first);
    if (result.error == 0)
        result.error = find_change(fd, text_mode, true, buf.get(), buf_size, first, &result.c);
    fake_close(fd);
    return result;
}

// The line of the first byte where the model's output differs, or 0.
unsigned long long first_changed_line(const std::string &input, bool text_mode)
{
    std::string out = text_mode ? mend_windows_model(input) : mend_model(input);
    if (out == input)
        return 0;
    std::size_t i = 0;
    while (i < input.size() && i < out.size() && input[i] == out[i])
        i++;
    return 1 + static_cast<unsigned long long>(std::count(input.begin(), input.begin() + i, '\n'));
}

// Every string of up to max_length characters drawn from chars.
std::vector<std::string> all_inputs(const std::string &chars, std::size_t max_length)
{
    std::vector<std::string> inputs{""};
    for (std::size_t i = 0; i < inputs.size(); i++) {
        if (inputs[i].size() == max_length)
            continue;
        for (char c : chars)
            inputs.push_back(inputs[i] + c);
    }
    return inputs;
}

TEST(FindChange, AgreesWithTheModelsOnEveryShortInput)
{
    struct reads {
        std::size_t buf_size;
        std::vector<std::size_t> chunks;
    };
    const std::vector<reads> ways = {
        {MEND_MIN_BUFFER, {}}, {MEND_MIN_BUFFER, {1}}, {MEND_MIN_BUFFER + 1, {1, 2}}, {64, {}}};
    for (bool text_mode : {false, true}) {
        for (const std::string &input : all_inputs(std::string("a\r\n\x1a", 4), 7)) {
            unsigned long long want = first_changed_line(input, text_mode);
            for (const reads &way : ways) {
                found_or_error got = check(input, text_mode, way.buf_size, way.chunks);
                ASSERT_EQ(got.error, 0);
                ASSERT_EQ(got.c.kind != change_kind::none, want != 0)
                    << "input \"" << input << "\", text mode " << text_mode << ", buffer "
                    << way.buf_size;
                if (want != 0) {
                    ASSERT_EQ(got.c.line, want) << "input \"" << input << "\", text mode "
                                                << text_mode << ", buffer " << way.buf_size;
                }
            }
        }
    }
}

TEST(FindChange, NamesTheEndingItFinds)
{
    struct row {
        const char *input;
        bool text_mode;
        change_kind kind;
        std::size_t crs;
    };
    const row rows[] = {
        {"a\r\n", false, change_kind::line_end, 1},
        {"a\r\r\r\r\n", false, change_kind::line_end, 4},
        {"a\r\nb\n", true, change_kind::line_end, 0},
        {"a\r\nb\r\r\r\n", true, change_kind::line_end, 3},
        {"a\r\r\r", false, change_kind::unterminated, 3},
        {"a\r\n\r\r", true, change_kind::unterminated, 2},
        {"a\r\n\x1a", true, change_kind::ctrl_z, 0},
    };
    for (const row &r : rows) {
        for (std::size_t buf_size : {MEND_MIN_BUFFER, std::size_t{64}}) {
            found_or_error got = check(r.input, r.text_mode, buf_size);
            EXPECT_EQ(got.c.kind, r.kind) << "input \"" << r.input << "\", buffer " << buf_size;
            EXPECT_EQ(got.c.crs, r.crs) << "input \"" << r.input << "\", buffer " << buf_size;
        }
    }
}

TEST(FindChange, StopsAtTheFirstChange)
{
    // Nothing past the change is read: a fault behind it is never met.
    for (bool text_mode : {false, true}) {
        std::string input = text_mode ? "ok\r\nx\r\r\nmore" : "ok\nx\r\r\nmore";
        found_or_error got = check(input, text_mode, MEND_MIN_BUFFER, {1}, input.size() - 3);
        EXPECT_EQ(got.error, 0);
        EXPECT_EQ(got.c.line, 2u);
    }
}

TEST(FindChange, AFailedReadIsItsError)
{
    for (bool text_mode : {false, true}) {
        found_or_error got = check(text_mode ? "ok\r\nok\r\nok\r\n" : "ok\nok\nok\n", text_mode,
                                   MEND_MIN_BUFFER, {}, 6);
        EXPECT_EQ(got.error, EIO);
    }
}

} // namespace
