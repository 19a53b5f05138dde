// The portable message code, run natively: how a path shows in a message,
// and what reaches write_error_line.
#include "message.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string sent; // the last message, as write_error_line got it

// A stop, in place of the platform's standard error.
int fail_sends = 0;

} // namespace

int write_error_line(char *text, std::size_t n)
{
    sent.assign(text, n);
    return fail_sends;
}

namespace {

std::string message_for(const std::string &path)
{
    message_start("tool");
    message_path(path.c_str());
    message_text(": reason");
    message_send();
    return sent;
}

TEST(MessagePath, ShowsCharactersAsTypedAndEscapesTheRest)
{
    struct {
        std::string path, shown;
    } cases[] = {
        {"plain.txt", "plain.txt"},
        {"a\nb\rc\td", "a\\nb\\rc\\td"},
        {"\x01\x1f\x7f", "\\x01\\x1f\\x7f"},
        {"\x80 \x9f \x9b", "\\x80 \\x9f \\x9b"},                          // raw C1 bytes
        {"\xc2\x80 \xc2\x9f \xc2\xa0", "\\xc2\\x80 \\xc2\\x9f \xc2\xa0"}, // C1 as UTF-8; NBSP kept
        {"\xe6\x8a\xa5\xe5\x91\x8a.txt", "\xe6\x8a\xa5\xe5\x91\x8a.txt"}, // 报告.txt
        {"\xf0\x9f\x98\x80", "\xf0\x9f\x98\x80"},                         // U+1F600
        {"\xc0\x80 \xc1\xbf", "\\xc0\\x80 \\xc1\\xbf"},                   // overlong leads
        {"\xe0\x80\x80", "\\xe0\\x80\\x80"},                              // overlong three bytes
        {"\xe0\x9f\xbf", "\\xe0\\x9f\\xbf"},                              // overlong U+07FF
        {"\xf0\x8f\xbf\xbf", "\\xf0\\x8f\\xbf\\xbf"},                     // overlong U+FFFF
        {"\xed\xa0\x80", "\\xed\\xa0\\x80"},                              // lone surrogate (WTF-8)
        {"\xed\x9f\xbf", "\xed\x9f\xbf"},                                 // U+D7FF, just below
        {"\xed\xbf\xbf", "\\xed\\xbf\\xbf"},                              // U+DFFF, last surrogate
        {"\xc3\xc3\xa9", "\\xc3\xc3\xa9"},                                // lead, then a lead
        {"\xe9t\xe9", "\\xe9t\\xe9"},                                     // Latin-1 bytes
        {"\xf4\x90\x80\x80", "\\xf4\\x90\\x80\\x80"},                     // above U+10FFFF
        {"\xe6\x8a", "\\xe6\\x8a"},                                       // cut short at the end
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.path));
        EXPECT_EQ(message_for(c.path), "tool: " + c.shown + ": reason");
    }
}

TEST(MessagePath, ALongPathIsCutShortNeverSplit)
{
    std::string path(2 * 1024 * 1024, '\n');
    std::string shown = message_for(path);
    EXPECT_EQ(shown.substr(shown.size() - 3), "...");
    EXPECT_LT(shown.size(), 2 * 4 * 128 * 1024 + 1024 + 1);
}

TEST(MessageSend, TellsAFailedWrite)
{
    fail_sends = 5;
    message_start("tool");
    EXPECT_EQ(message_send(), 5);
    fail_sends = 0;
}

} // namespace
