// The searches of bytes/find_byte.h against plain loops. find_byte: the byte
// at every place of buffers of every length up to 130 (each 16- and 64-byte
// step and the tails), twice or not at all, with the byte also just past the
// end, where a search that reads on would find it; and at every place of
// buffers of several hundred bytes, so that it stands in every lane of
// several 64-byte steps. The line-start search, each of its loops that the
// machine runs: an LF before '0' at every place of such buffers (every lane
// of the 64- and 128-byte steps), beside LFs and '0's that make no pair.
#include "bytes/find_byte.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

struct search_case {
    const char *name;
    const char *(*search)(const char *, const char *);
};

std::vector<search_case> searches_on_this_machine()
{
    std::vector<search_case> all{{"portable", find_lf_before_zero_portable},
                                 {"chosen", find_lf_before_zero}};
#ifdef TOOL_VECTOR_X86
    all.push_back({"sse2", find_lf_before_zero_sse2});
    if (cpu_has_avx2())
        all.push_back({"avx2", find_lf_before_zero_avx2});
    if (cpu_has_avx512_vbmi2())
        all.push_back({"avx512", find_lf_before_zero_avx512});
#endif
    return all;
}

const char *first_of(const char *p, const char *end, char c)
{
    for (; p < end; p++)
        if (*p == c)
            return p;
    return nullptr;
}

const char *first_lf_before_zero(const char *p, const char *end)
{
    for (; p + 1 < end; p++)
        if (p[0] == '\n' && p[1] == '0')
            return p;
    return nullptr;
}

TEST(FindByte, FindsTheFirstAtEveryPlaceAndNothingOutside)
{
    for (char c : {'\r', '\x1a', '\xff'}) {
        for (std::size_t length = 0; length <= 130; length++) {
            std::unique_ptr<char[]> buf(new char[length + 1]);
            char *p = buf.get();
            std::memset(p, 'x', length);
            p[length] = c;
            ASSERT_EQ(find_byte(p, p + length, c), nullptr) << length;
            for (std::size_t at = 0; at < length; at++) {
                for (std::size_t second : {at, at + 1, length - 1}) {
                    std::memset(p, c == '\xff' ? '\x7f' : 'x', length);
                    p[at] = c;
                    p[second] = c;
                    ASSERT_EQ(find_byte(p, p + length, c), first_of(p, p + length, c))
                        << "length " << length << ", at " << at << ", then " << second;
                }
            }
        }
    }
}

TEST(FindByte, FindsItInEveryLaneOfLongBuffers)
{
    // From every start within a step, so that the 64-byte steps meet the
    // byte at each of their 64 places: a lane read at a wrong offset, or its
    // hits shifted to another lane's place, answers another place.
    for (std::size_t length : {255, 256, 321, 448}) {
        for (std::size_t at = 0; at < length; at++) {
            for (std::size_t second : {at, at + 1, at + 17, at + 64, length - 1}) {
                std::string s(length + 1, 'x');
                s[at] = '\r';
                if (second < length)
                    s[second] = '\r';
                s[length] = '\r';
                const char *p = s.data();
                ASSERT_EQ(find_byte(p, p + length, '\r'), p + at)
                    << "length " << length << ", at " << at << ", then " << second;
                ASSERT_EQ(find_byte(p + at + 1, p + length, '\r'),
                          first_of(p + at + 1, p + length, '\r'))
                    << "length " << length << ", after " << at << ", then " << second;
            }
        }
    }
}

TEST(FindByte, FindsTheFirstOfEitherByteAtEveryPlace)
{
    // Ctrl-Z and CR, as text mode looks for them, each at every place of
    // buffers around the 16- and 64-byte steps, the other after it, before
    // it or absent, and both just past the end.
    for (std::size_t length : {0, 1, 15, 16, 17, 63, 64, 65, 130, 321}) {
        for (std::size_t at = 0; at < length; at++) {
            for (std::size_t other : {at, at + 1, at + 40, length}) {
                for (bool z_first : {true, false}) {
                    std::string s(length + 2, 'x');
                    s[length] = '\r';
                    s[length + 1] = '\x1a';
                    char first = z_first ? '\x1a' : '\r';
                    char second = z_first ? '\r' : '\x1a';
                    if (other < length)
                        s[other] = second;
                    s[at] = first;
                    const char *p = s.data();
                    ASSERT_EQ(find_either_byte(p, p + length, '\x1a', '\r'), p + at)
                        << "length " << length << ", at " << at << ", other " << other;
                }
            }
        }
        std::string none(length + 1, 'x');
        none[length] = '\r';
        ASSERT_EQ(find_either_byte(none.data(), none.data() + length, '\x1a', '\r'), nullptr);
    }
}

// A buffer of exactly the test's bytes, so that ASan sees a read past it.
struct exact {
    std::unique_ptr<char[]> bytes;
    const char *begin;
    const char *end;
    explicit exact(const std::string &s) : bytes(new char[s.size() + 1])
    {
        std::memcpy(bytes.get(), s.data(), s.size());
        begin = bytes.get();
        end = begin + s.size();
    }
};

TEST(LineStartSearch, FindsTheFirstLfBeforeZeroAtEveryPlace)
{
    // Lines of letters with LFs not followed by '0' and '0's after no LF, the
    // pair at every place of several hundred bytes, with a second pair after
    // it or none; and the pair cut by the end: an LF in the last place with
    // '0' past the end must not count.
    for (const search_case &loop : searches_on_this_machine()) {
        SCOPED_TRACE(loop.name);
        auto find_lf_before_zero = loop.search;
        for (std::size_t length :
             {2, 63, 64, 65, 128, 129, 130, 256, 257, 300, 449, 512, 513, 700}) {
            std::string base(length, 'x');
            for (std::size_t i = 5; i < length; i += 11)
                base[i] = '\n';
            for (std::size_t i = 9; i < length; i += 13)
                if (base[i - 1] != '\n')
                    base[i] = '0';
            for (std::size_t at = 0; at + 1 < length; at++) {
                for (std::size_t second : {at, at + 2, at + 16, at + 63, at + 64, length - 2}) {
                    std::string s = base;
                    s[at] = '\n';
                    s[at + 1] = '0';
                    if (second >= at + 2 && second + 1 < length) {
                        s[second] = '\n';
                        s[second + 1] = '0';
                    }
                    exact e(s);
                    ASSERT_EQ(find_lf_before_zero(e.begin, e.end),
                              first_lf_before_zero(e.begin, e.end))
                        << "length " << length << ", at " << at << ", then " << second;
                    ASSERT_EQ(find_lf_before_zero(e.begin, e.end) - e.begin,
                              static_cast<std::ptrdiff_t>(at))
                        << "length " << length << ", at " << at;
                }
            }
            // Only a cut pair at the end: the '0' stands just past the range.
            std::string s = base + "0";
            s[length - 1] = '\n';
            ASSERT_EQ(find_lf_before_zero(s.data(), s.data() + length),
                      first_lf_before_zero(s.data(), s.data() + length))
                << "length " << length << ", LF in the last place";
            // None at all.
            exact none(base);
            ASSERT_EQ(find_lf_before_zero(none.begin, none.end),
                      first_lf_before_zero(none.begin, none.end))
                << "length " << length;
        }
    }
}

} // namespace
