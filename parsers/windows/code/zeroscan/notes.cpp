#include "zeroscan/notes.h"

#include <cstdint>
#include <cstring>

namespace {

// The LFs in [p, end), eight bytes at a time: a byte of x is zero where an
// LF stood, and only there does the sum leave its top bit clear. (No
// popcount: without a CPU option it is a libgcc call.)
unsigned long long count_lfs(const char *p, const char *end)
{
    constexpr std::uint64_t LFS = 0x0a0a0a0a0a0a0a0aULL;
    constexpr std::uint64_t LOW7 = 0x7f7f7f7f7f7f7f7fULL;
    unsigned long long count = 0;
    for (; end - p >= 8; p += 8) {
        std::uint64_t word = 0;
        std::memcpy(&word, p, 8);
        std::uint64_t x = word ^ LFS;
        std::uint64_t clear = ~(((x & LOW7) + LOW7) | x) & ~LOW7;
        // One bit a byte: the multiply sums them into the top byte.
        count += ((clear >> 7) * 0x0101010101010101ULL) >> 56;
    }
    for (; p != end; p++)
        count += *p == '\n';
    return count;
}

} // namespace

void notes_pass_over(scan_notes *notes, const char *p, const char *end)
{
    if (p == end)
        return;
    notes->line += count_lfs(p, end);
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
