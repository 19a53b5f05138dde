#include "mend.h"

#include "compact.h"
#include "fdio.h"

#include <cerrno>
#include <cstring>

namespace {

// CRs held back from one slice to the next: a CR at a slice's end may be
// followed by the LF that makes it a line end, and CR CR at the end of the
// input ends the last line.
constexpr std::size_t MAX_CARRY = 2;

// The mended output not yet written, at the back of the working buffer.
struct output {
    int fd;
    char *area;        // room for block + MAX_CARRY bytes
    std::size_t block; // write size when gathering
    std::size_t held;  // settled bytes in area, not yet written
    std::size_t carry; // CRs held back after them, not in area
    bool gather;
};

std::size_t block_of(std::size_t size)
{
    return (size - MAX_CARRY) / 2;
}

// Counts the CRs at the end of p[0..n), up to MAX_CARRY.
std::size_t trailing_crs(const char *p, std::size_t n)
{
    std::size_t count = 0;
    while (count < MAX_CARRY && count < n && p[n - 1 - count] == '\r')
        count++;
    return count;
}

// Writes n bytes at p; returns false with errno set if that fails.
bool write_bytes(int fd, const char *p, std::size_t n)
{
    int error = write_all(fd, p, n);
    errno = error;
    return error == 0;
}

// Writes the held bytes; returns false with errno set if that fails.
bool write_held(output *o)
{
    std::size_t n = o->held;
    o->held = 0;
    return write_bytes(o->fd, o->area, n);
}

// Mends src[0..n) behind the held bytes: the carried CRs first, less one if
// the slice starts with LF, then the slice without its CRs that stand before
// an LF. The CRs now at the end are held back again. The area must have room
// for carry + n more bytes.
void mend_slice(output *o, const char *src, std::size_t n)
{
    std::size_t carry = o->carry;
    if (carry != 0 && src[0] == '\n')
        carry--;
    char *d = o->area + o->held;
    std::memset(d, '\r', carry);
    std::size_t total = o->held + carry + copy_without_cr_before_lf(src, n, d + carry);
    o->carry = trailing_crs(o->area, total);
    o->held = total - o->carry;
}

// Takes one read's bytes. Gathering, each full block leaves at once and the
// few bytes past it move to the front; otherwise all settled bytes leave.
bool take(output *o, const char *src, std::size_t n)
{
    // A block with no CR, and nothing before it, is written as read.
    if (o->held == 0 && o->carry == 0 && (!o->gather || n == o->block) &&
        std::memchr(src, '\r', n) == nullptr)
        return write_bytes(o->fd, src, n);
    while (n > 0) {
        std::size_t k = o->gather ? o->block - o->held : n;
        if (k > n)
            k = n;
        mend_slice(o, src, k);
        src += k;
        n -= k;
        if (o->gather && o->held >= o->block) {
            std::size_t rest = o->held - o->block;
            o->held = o->block;
            if (!write_held(o))
                return false;
            std::memmove(o->area, o->area + o->block, rest);
            o->held = rest;
        }
    }
    return o->gather || write_held(o);
}

// What the CRs still held at the end of the input become: CR CR ends the
// last line with LF; a single CR is the last line's last character. They
// join the last write.
bool finish(output *o)
{
    if (o->carry == 2)
        o->area[o->held++] = '\n';
    else if (o->carry == 1)
        o->area[o->held++] = '\r';
    o->carry = 0;
    return o->held == 0 || write_held(o);
}

} // namespace

long mend_read_start(int in, char *buf, std::size_t size)
{
    if (size < MEND_MIN_BUFFER) {
        errno = EINVAL;
        return -1;
    }
    std::size_t got = 0;
    while (got < 2) {
        long n = read_some(in, buf + got, block_of(size) - got);
        if (n < 0)
            return -1;
        if (n == 0)
            break;
        got += static_cast<std::size_t>(n);
    }
    return static_cast<long>(got);
}

mend_status mend_copy(int in, int out, char *buf, std::size_t size, std::size_t first, bool gather)
{
    if (size < MEND_MIN_BUFFER) {
        errno = EINVAL;
        return MEND_READ_ERROR;
    }
    // Reads land at the front of buf; the mended output gathers behind them.
    std::size_t block = block_of(size);
    output o = {out, buf + block, block, 0, 0, gather};
    long got = static_cast<long>(first);
    while (got > 0) {
        if (!take(&o, buf, static_cast<std::size_t>(got)))
            return MEND_WRITE_ERROR;
        got = read_some(in, buf, block);
    }
    if (got < 0) {
        // What was settled before the failure still goes out.
        int error = errno;
        if (o.held != 0 && !write_held(&o))
            return MEND_WRITE_ERROR;
        errno = error;
        return MEND_READ_ERROR;
    }
    return finish(&o) ? MEND_OK : MEND_WRITE_ERROR;
}
