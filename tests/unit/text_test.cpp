// The portable text code: how a path shows in a message, and WTF-8 both ways
// (the Windows build's arguments and paths), run natively.
#include "text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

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

// UTF-16 code units in a wchar_t, whatever its width.
std::wstring units(std::vector<unsigned> u)
{
    std::wstring w;
    for (unsigned x : u)
        w += static_cast<wchar_t>(x);
    return w;
}

TEST(Wtf8, WideToWtf8AndBack)
{
    struct {
        std::vector<unsigned> wide;
        std::string wtf8;
    } cases[] = {
        {{}, ""},
        {{'a', 'b'}, "ab"},
        {{0x7f, 0x80, 0x7ff, 0x800, 0xffff}, "\x7f\xc2\x80\xdf\xbf\xe0\xa0\x80\xef\xbf\xbf"},
        {{0x62a5, 0x544a}, "\xe6\x8a\xa5\xe5\x91\x8a"},
        {{0xd83d, 0xde00}, "\xf0\x9f\x98\x80"},         // a surrogate pair
        {{0xdbff, 0xdfff}, "\xf4\x8f\xbf\xbf"},         // the last code point
        {{0xd800}, "\xed\xa0\x80"},                     // unpaired high
        {{0xdc00, 'x'}, "\xed\xb0\x80x"},               // unpaired low
        {{0xdc00, 0xd800}, "\xed\xb0\x80\xed\xa0\x80"}, // low before high: no pair
        {{0xd800, 0xd800, 0xdc00}, "\xed\xa0\x80\xf0\x90\x80\x80"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.wtf8));
        std::wstring wide = units(c.wide);
        char out[64];
        long n = wide_to_wtf8(wide.c_str(), out, sizeof out);
        ASSERT_EQ(n, static_cast<long>(c.wtf8.size()));
        EXPECT_EQ(std::string(out, static_cast<std::size_t>(n)), c.wtf8);
        wchar_t back[64];
        long m = wtf8_to_wide(c.wtf8.data(), c.wtf8.size(), back, 64);
        ASSERT_EQ(m, static_cast<long>(wide.size()));
        EXPECT_EQ(std::wstring(back, static_cast<std::size_t>(m)), wide);
    }
}

TEST(Wtf8, BadBytesBecomeReplacementCharacters)
{
    struct {
        std::string wtf8;
        std::vector<unsigned> wide;
    } cases[] = {
        {"\x80", {0xfffd}},
        {"a\xffz", {'a', 0xfffd, 'z'}},
        {"\xc0\x80", {0xfffd, 0xfffd}}, // overlong NUL
        {"\xe6\x8a", {0xfffd, 0xfffd}}, // cut short
        {"\xe0\x9f\xbf", {0xfffd, 0xfffd, 0xfffd}},
        {"\xf4\x90\x80\x80", {0xfffd, 0xfffd, 0xfffd, 0xfffd}},
        {"\xe6\x8a"
         "a",
         {0xfffd, 0xfffd, 'a'}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.wtf8));
        wchar_t out[16];
        long n = wtf8_to_wide(c.wtf8.data(), c.wtf8.size(), out, 16);
        EXPECT_EQ(std::wstring(out, static_cast<std::size_t>(n)), units(c.wide));
    }
}

TEST(Wtf8, TheLongestArgumentFitsExactlyAndOneUnitMoreDoesNot)
{
    // A Windows command line holds 32767 units; each BMP unit is at most
    // three bytes, and the NUL needs one more.
    std::wstring wide(32767, static_cast<wchar_t>(0x62a5));
    std::vector<char> out(3 * 32767 + 1);
    EXPECT_EQ(wide_to_wtf8(wide.c_str(), out.data(), out.size()), 3 * 32767);
    EXPECT_EQ(wide_to_wtf8(wide.c_str(), out.data(), out.size() - 1), -1);
    std::vector<wchar_t> back(32767);
    EXPECT_EQ(wtf8_to_wide(out.data(), 3 * 32767, back.data(), back.size()), 32767);
    EXPECT_EQ(wtf8_to_wide(out.data(), 3 * 32767, back.data(), back.size() - 1), -1);
    // A surrogate pair never fits in the last single unit of room.
    std::string pair = "\xf0\x9f\x98\x80";
    EXPECT_EQ(wtf8_to_wide(pair.data(), pair.size(), back.data(), 1), -1);
}

} // namespace
