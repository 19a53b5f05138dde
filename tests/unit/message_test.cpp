// The portable message code, run natively: how a path shows in a message,
// and what reaches write_error_line.
#include "cli/message.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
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
        {"", "''"}, // an empty name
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

// No two paths show alike: every path of up to four characters from a set
// that mixes typed escapes with the characters they stand for.
TEST(MessagePath, NoTwoPathsShowAlike)
{
    const std::string alphabet[] = {"\\", "n", "x", "1", "b", "\n", "\x1b", "\xe2\x80\xa8"};
    std::map<std::string, std::string> seen; // shown -> path
    std::vector<std::string> paths = {""};
    for (int length = 1; length <= 4; length++) {
        std::vector<std::string> longer;
        for (const auto &p : paths)
            for (const auto &c : alphabet)
                longer.push_back(p + c);
        for (const auto &p : longer) {
            auto [at, added] = seen.emplace(message_for(p), p);
            EXPECT_TRUE(added) << testing::PrintToString(p) << " shows as "
                               << testing::PrintToString(at->second);
        }
        paths = std::move(longer);
    }
}

// Characters that break a line in a log viewer or reorder what follows in a
// terminal are escaped byte by byte; their neighbours, and the invisible
// characters that do neither, show as typed.
TEST(MessagePath, EscapesSeparatorsAndBidirectionalControlsOnly)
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
        {"\xe2\x80\x8d", false}, // U+200D zero width joiner, before LRM
        {"\xe2\x80\x8e", true},  // U+200E LRM
        {"\xe2\x80\x8f", true},  // U+200F RLM
        {"\xe2\x80\x90", false}, // U+2010 hyphen, after RLM
        {"\xe2\x81\xa5", false}, // U+2065 unassigned, before LRI
        {"\xe2\x81\xa6", true},  // U+2066 LRI
        {"\xe2\x81\xa9", true},  // U+2069 PDI
        {"\xe2\x81\xaa", false}, // U+206A deprecated format character, after PDI
        {"\xd8\x9b", false},     // U+061B Arabic semicolon, before ALM
        {"\xd8\x9c", true},      // U+061C ALM
        {"\xd8\x9d", false},     // U+061D after ALM
        {"\xe2\x80\x8b", false}, // U+200B zero width space
        {"\xef\xbb\xbf", false}, // U+FEFF zero width no-break space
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
