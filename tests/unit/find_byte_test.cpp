// The one-byte search against a plain loop: the byte at every place of
// buffers of every length up to 130 (each 16- and 64-byte step and the
// tails), twice or not at all, with the byte also just past the end, where
// a search that reads on would find it.
#include "bytes/find_byte.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

namespace {

const char *first_of(const char *p, const char *end, char c)
{
    for (; p < end; p++)
        if (*p == c)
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

} // namespace
