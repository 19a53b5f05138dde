#include "zeroscan/notes.h"

#include "bytes/count_lf.h"

#include <bit>
#include <cstdint>
#include <cstring>

namespace {

bool is_digit(char c)
{
    return c >= '0' && c <= '9';
}

} // namespace

const char *find_lf_before_digit(const char *p, const char *end)
{
    // Eight bytes a step, the byte after them read too: a byte of x is zero
    // where an LF stood, and only there does the sum leave its top bit clear,
    // so each LF of the word is looked at, and no other byte.
    constexpr std::uint64_t LFS = 0x0a0a0a0a0a0a0a0aULL;
    constexpr std::uint64_t LOW7 = 0x7f7f7f7f7f7f7f7fULL;
    constexpr bool little = std::endian::native == std::endian::little;
    for (; end - p > 8; p += 8) {
        std::uint64_t word = 0;
        std::memcpy(&word, p, 8);
        std::uint64_t x = word ^ LFS;
        std::uint64_t lfs = ~(((x & LOW7) + LOW7) | x) & ~LOW7;
        while (lfs != 0) {
            // The first byte in memory is the lowest on a little-endian CPU.
            int bit = little ? std::countr_zero(lfs) : std::countl_zero(lfs);
            const char *lf = p + bit / 8;
            if (is_digit(lf[1]))
                return lf;
            lfs &= little ? lfs - 1 : ~(std::uint64_t{1} << (63 - bit));
        }
    }
    for (; end - p > 1; p++) {
        if (*p == '\n' && is_digit(p[1]))
            return p;
    }
    return nullptr;
}

void notes_pass_over(scan_notes *notes, const char *p, const char *end)
{
    if (p == end)
        return;
    notes->line += count_lf(p, end);
    notes->inside_line = end[-1] != '\n';
}

bool reports_parser_errors(const char *p, std::size_t n)
{
    constexpr char words[] = " parser error";
    std::size_t digits = 0;
    while (digits < n && p[digits] >= '0' && p[digits] <= '9')
        digits++;
    return digits != 0 && n - digits >= sizeof words - 1 &&
           std::memcmp(p + digits, words, sizeof words - 1) == 0;
}

void notes_show_line(scan_notes *notes, const char *p, std::size_t n, bool more_follows)
{
    const char *lf = static_cast<const char *>(std::memchr(p, '\n', n));
    if (lf != nullptr) {
        // A CR before the LF is part of the line end, as text mode reads it.
        n = static_cast<std::size_t>(lf - p);
        if (n != 0 && p[n - 1] == '\r')
            n--;
        more_follows = false;
    }
    notes->shown_cut = more_follows || n > NOTES_SHOWN;
    notes->shown_size = n < NOTES_SHOWN ? n : NOTES_SHOWN;
    std::memcpy(notes->shown, p, notes->shown_size);
}
