// The portable message code, run natively: how a path shows in a message,
// and what reaches write_error_line.
#include "cli/message.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>
#include <utility>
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

int stdio_error(int error)
{
    return error;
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
        {"", "''"},           // an empty name
        {"''", "\\x27\\x27"}, // two quotes, which would show as the empty name
        {"'", "'"},           // one quote
        {"'''", "'''"},       // three
        {"a''", "a''"},       // two after a letter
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

// Once a path has an escape, or a backslash that would read as one, its
// backslashes are doubled; other backslashes (Windows folders) show as typed.
TEST(MessagePath, DoublesBackslashesWhereTheyCouldReadAsEscapes)
{
    struct {
        std::string path, shown;
    } cases[] = {
        {"a\\nb", "a\\\\nb"}, // typed backslash and n
        {"a\nb", "a\\nb"},    // a newline
        {"\\x1b", "\\\\x1b"}, // typed, at the start
        {"\x1b", "\\x1b"},    // ESC
        {"a\\r", "a\\\\r"},   // typed, at the end
        {"a\\t.txt", "a\\\\t.txt"},
        {"a\\\\b", "a\\\\\\\\b"},                     // two backslashes
        {"folder\\..\\in.txt", "folder\\..\\in.txt"}, // no escape: as typed
        {"C:\\Users\\N\\X\\", "C:\\Users\\N\\X\\"},   // capitals, a trailing one
        {"\\", "\\"},                                 // a lone backslash
        {"\\\xc3\xa9", "\\\xc3\xa9"},                 // before a character outside ASCII
        {"a\\b\x01", "a\\\\b\\x01"},                  // a backslash and a control
        {"\x01\\", "\\x01\\\\"},                      // a control, a lone trailing backslash
        {"\\\xe9", "\\\\\\xe9"},                      // a backslash, then an invalid byte
        {"\\\xe2\x80\xae", "\\\\\\xe2\\x80\\xae"},    // a backslash, then RLO
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.path));
        EXPECT_EQ(message_for(c.path), "tool: " + c.shown + ": reason");
    }
}

// The default-ignorable code points (DerivedCoreProperties.txt), which a
// terminal shows as nothing.
const std::pair<unsigned, unsigned> IGNORABLE[] = {
    {0x00ad, 0x00ad},   {0x034f, 0x034f},   {0x061c, 0x061c}, {0x115f, 0x1160}, {0x17b4, 0x17b5},
    {0x180b, 0x180f},   {0x200b, 0x200f},   {0x202a, 0x202e}, {0x2060, 0x206f}, {0x3164, 0x3164},
    {0xfe00, 0xfe0f},   {0xfeff, 0xfeff},   {0xffa0, 0xffa0}, {0xfff0, 0xfff8}, {0x1bca0, 0x1bca3},
    {0x1d173, 0x1d17a}, {0xe0000, 0xe0fff},
};

bool is_ignorable(unsigned cp)
{
    for (const auto &[first, last] : IGNORABLE) {
        if (cp >= first && cp <= last)
            return true;
    }
    return false;
}

std::string utf8(unsigned cp)
{
    std::string s;
    if (cp < 0x80) {
        s += static_cast<char>(cp);
    } else if (cp < 0x800) {
        s += static_cast<char>(0xc0 | cp >> 6);
        s += static_cast<char>(0x80 | (cp & 0x3f));
    } else if (cp < 0x10000) {
        s += static_cast<char>(0xe0 | cp >> 12);
        s += static_cast<char>(0x80 | (cp >> 6 & 0x3f));
        s += static_cast<char>(0x80 | (cp & 0x3f));
    } else {
        s += static_cast<char>(0xf0 | cp >> 18);
        s += static_cast<char>(0x80 | (cp >> 12 & 0x3f));
        s += static_cast<char>(0x80 | (cp >> 6 & 0x3f));
        s += static_cast<char>(0x80 | (cp & 0x3f));
    }
    return s;
}

// What a reader sees of a message: its text less the characters that show
// as nothing (the message is valid UTF-8, or the test fails).
std::string visible(const std::string &text)
{
    std::string seen;
    for (std::size_t i = 0; i < text.size();) {
        auto c = static_cast<unsigned char>(text[i]);
        std::size_t len = c < 0x80 ? 1 : c < 0xe0 ? 2 : c < 0xf0 ? 3 : 4;
        unsigned cp = len == 1 ? c : len == 2 ? c & 0x1f : len == 3 ? c & 0x0f : c & 0x07;
        for (std::size_t k = 1; k < len && i + k < text.size(); k++)
            cp = cp << 6 | (static_cast<unsigned char>(text[i + k]) & 0x3f);
        EXPECT_EQ(text.compare(i, len, utf8(cp)), 0)
            << "not UTF-8: " << testing::PrintToString(text);
        if (!is_ignorable(cp))
            seen += text.substr(i, len);
        i += len;
    }
    return seen;
}

// No two paths show alike to a reader: every path of up to four characters
// from a set that mixes typed escapes with the characters they stand for,
// quotes that might pass for an empty name, and characters that show as
// nothing.
TEST(MessagePath, NoTwoPathsShowAlike)
{
    const std::string alphabet[] = {
        "\\",           "n",          "x",          "1",          "b", "'", "\n", "\x1b",
        "\xe2\x80\xa8", utf8(0x200b), utf8(0xfeff), utf8(0xe0041)};
    std::map<std::string, std::string> seen; // shown -> path
    std::vector<std::string> paths = {""};
    seen.emplace(visible(message_for("")), "");
    for (int length = 1; length <= 4; length++) {
        std::vector<std::string> longer;
        for (const auto &p : paths)
            for (const auto &c : alphabet)
                longer.push_back(p + c);
        for (const auto &p : longer) {
            auto [at, added] = seen.emplace(visible(message_for(p)), p);
            EXPECT_TRUE(added) << testing::PrintToString(p) << " shows as "
                               << testing::PrintToString(at->second);
        }
        paths = std::move(longer);
    }
}

// Every default-ignorable code point, and U+2028 and U+2029, is escaped byte
// by byte; the code points just outside each range show as typed.
TEST(MessagePath, EscapesEveryCharacterThatShowsAsNothing)
{
    auto escaped = [](unsigned cp) { return is_ignorable(cp) || cp == 0x2028 || cp == 0x2029; };
    auto check = [&](unsigned cp) {
        SCOPED_TRACE(testing::Message() << "U+" << std::hex << cp);
        std::string shown;
        for (unsigned char b : utf8(cp)) {
            char hex[5];
            std::snprintf(hex, sizeof hex, "\\x%02x", b);
            shown += escaped(cp) ? std::string(hex) : std::string(1, static_cast<char>(b));
        }
        std::string path = "a";
        path += utf8(cp);
        path += "b";
        EXPECT_EQ(message_for(path), "tool: a" + shown + "b: reason");
    };
    for (const auto &[first, last] : IGNORABLE) {
        for (unsigned cp = first; cp <= last; cp++)
            check(cp);
        check(first - 1);
        check(last + 1);
    }
    check(0x2027);
    check(0x2028);
    check(0x2029);
}

// Characters that break a line in a log viewer, reorder what follows in a
// terminal or show as nothing are escaped byte by byte; their neighbours
// show as typed.
TEST(MessagePath, EscapesSeparatorsAndControlsOfLayout)
{
    struct {
        std::string utf8;
        bool escaped;
    } cases[] = {
        {"\xe2\x80\xa7", false}, // U+2027 below the separators
        {"\xe2\x80\xa8", true},  // U+2028 LINE SEPARATOR
        {"\xe2\x80\xa9", true},  // U+2029 PARAGRAPH SEPARATOR
        {"\xe2\x80\xaa", true},  // U+202A LRE
        {"\xe2\x80\xae", true},  // U+202E RLO
        {"\xe2\x80\xaf", false}, // U+202F narrow no-break space, after RLO
        {"\xe2\x80\x8d", true},  // U+200D zero width joiner
        {"\xe2\x80\x8e", true},  // U+200E LRM
        {"\xe2\x80\x8f", true},  // U+200F RLM
        {"\xe2\x80\x90", false}, // U+2010 hyphen, after RLM
        {"\xe2\x81\xa5", true},  // U+2065 unassigned, default-ignorable
        {"\xe2\x81\xa6", true},  // U+2066 LRI
        {"\xe2\x81\xa9", true},  // U+2069 PDI
        {"\xe2\x81\xaa", true},  // U+206A deprecated format character
        {"\xd8\x9b", false},     // U+061B Arabic semicolon, before ALM
        {"\xd8\x9c", true},      // U+061C ALM
        {"\xd8\x9d", false},     // U+061D after ALM
        {"\xe2\x80\x8b", true},  // U+200B zero width space
        {"\xef\xbb\xbf", true},  // U+FEFF zero width no-break space
        {"\xe2\x80\x8a", false}, // U+200A hair space, before U+200B
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.utf8));
        std::string shown;
        for (unsigned char b : c.utf8) {
            char hex[5];
            std::snprintf(hex, sizeof hex, "\\x%02x", b);
            shown += c.escaped ? std::string(hex) : std::string(1, static_cast<char>(b));
        }
        EXPECT_EQ(message_for("a" + c.utf8 + "b"), "tool: a" + shown + "b: reason");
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
