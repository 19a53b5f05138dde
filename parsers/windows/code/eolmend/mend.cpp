#include "mend.h"

#include <cstring>

namespace {

// CRs held back from one block to the next: a CR at a block's end may be
// followed by the LF that makes it a line end, and CR CR at the end of the
// input ends the last line.
constexpr std::size_t MAX_CARRY = 2;

// Removes every CR that stands right before an LF in p[0..n) and returns the
// new length. A CR in the last place is kept: what follows it is unknown.
std::size_t drop_cr_before_lf(char *p, std::size_t n)
{
    char *end = p + n;
    char *kept = p; // end of the bytes kept so far
    char *run = p;  // start of the bytes not yet moved into place
    char *at = p;
    for (;;) {
        char *cr = static_cast<char *>(std::memchr(at, '\r', static_cast<std::size_t>(end - at)));
        if (cr == nullptr || cr + 1 == end)
            break;
        if (cr[1] == '\n') {
            std::size_t len = static_cast<std::size_t>(cr - run);
            if (kept != run)
                std::memmove(kept, run, len);
            kept += len;
            run = cr + 1;
        }
        at = cr + 1;
    }
    std::size_t len = static_cast<std::size_t>(end - run);
    if (kept != run)
        std::memmove(kept, run, len);
    return static_cast<std::size_t>(kept + len - p);
}

// Counts the CRs at the end of p[0..n), up to MAX_CARRY.
std::size_t trailing_crs(const char *p, std::size_t n)
{
    std::size_t count = 0;
    while (count < MAX_CARRY && count < n && p[n - 1 - count] == '\r')
        count++;
    return count;
}

bool write_all(const char *p, std::size_t n, std::FILE *out)
{
    return std::fwrite(p, 1, n, out) == n;
}

// What the CRs still held at the end of the input become: CR CR ends the
// last line with LF; a single CR is the last line's last character.
bool write_final_carry(std::size_t carry, std::FILE *out)
{
    if (carry == 2)
        return write_all("\n", 1, out);
    if (carry == 1)
        return write_all("\r", 1, out);
    return true;
}

} // namespace

mend_status mend_stream(std::FILE *in, std::FILE *out, char *buf, std::size_t size)
{
    if (size < MEND_MIN_BUFFER)
        return MEND_READ_ERROR;
    // Reads land at data, behind room for the carried CRs, so that a read
    // asks for the same count every time.
    char *data = buf + MAX_CARRY;
    std::size_t want = size - MAX_CARRY;
    std::size_t carry = 0;
    for (;;) {
        std::size_t got = std::fread(data, 1, want, in);
        if (got == 0)
            break;
        char *block = data - carry;
        std::memset(block, '\r', carry);
        std::size_t n = drop_cr_before_lf(block, carry + got);
        carry = trailing_crs(block, n);
        if (!write_all(block, n - carry, out))
            return MEND_WRITE_ERROR;
    }
    if (std::ferror(in))
        return MEND_READ_ERROR;
    if (!write_final_carry(carry, out))
        return MEND_WRITE_ERROR;
    return MEND_OK;
}
