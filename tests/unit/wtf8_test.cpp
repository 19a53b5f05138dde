// WTF-8 both ways (the Windows build's arguments, paths and console
// messages), run natively.
#include "os/wtf8.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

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
        {{0xd800, 0xe000}, "\xed\xa0\x80\xee\x80\x80"}, // high, then a unit above the lows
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
