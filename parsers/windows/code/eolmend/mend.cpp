#include "eolmend/mend.h"

#include "bytes/drop_cr.h"
#include "bytes/find_byte.h"
#include "io/fdio.h"

#include <cerrno>
#include <cstring>

namespace {

// The mended output not yet written: the output area of the working buffer.
struct output {
    int fd;
    char *area;        // room for block + MEND_MAX_CARRY bytes
    std::size_t block; // write size when gathering
    std::size_t held;  // settled bytes in area, not yet written
    std::size_t carry; // CRs held back after them, not in area
    bool gather;
};

// Counts the CRs at the end of p[0..n), up to MEND_MAX_CARRY.
std::size_t trailing_crs(const char *p, std::size_t n)
{
    std::size_t count = 0;
    while (count < MEND_MAX_CARRY && count < n && p[n - 1 - count] == '\r')
        count++;
    return count;
}

// Writes the held bytes.
int write_held(output *o)
{
    std::size_t n = o->held;
    o->held = 0;
    return write_all(o->fd, o->area, n);
}

// Writes the held bytes, if any.
int write_settled(output *o)
{
    return o->held == 0 ? 0 : write_held(o);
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
int take(output *o, const char *src, std::size_t n)
{
    // A block with no CR, and nothing before it, is written as read.
    if (o->held == 0 && o->carry == 0 && (!o->gather || n == o->block) &&
        find_byte(src, src + n, '\r') == nullptr)
        return write_all(o->fd, src, n);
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
            int error = write_held(o);
            if (error != 0)
                return error;
            std::memmove(o->area, o->area + o->block, rest);
            o->held = rest;
        }
    }
    return o->gather ? 0 : write_settled(o);
}

// What the CRs still held at the end of the input become: CR CR ends the
// last line with LF; a single CR is the last line's last character. They
// join the last write.
int finish(output *o)
{
    if (o->carry == 2)
        o->area[o->held++] = '\n';
    else if (o->carry == 1)
        o->area[o->held++] = '\r';
    o->carry = 0;
    return write_settled(o);
}

// The byte-order marks eolmend refuses, and what they name.
struct mark {
    const char *bytes;
    std::size_t length;
    const char *encoding;
};
// UTF-32LE first: its mark begins with UTF-16LE's.
constexpr mark REFUSED_MARKS[] = {{"\xff\xfe\x00\x00", 4, "UTF-32"},
                                  {"\x00\x00\xfe\xff", 4, "UTF-32"},
                                  {"\xff\xfe", 2, "UTF-16"},
                                  {"\xfe\xff", 2, "UTF-16"}};

// True while p[0..n) could still grow into a longer refused mark.
bool may_begin_mark(const char *p, std::size_t n)
{
    for (const mark &m : REFUSED_MARKS) {
        if (n < m.length && std::memcmp(p, m.bytes, n) == 0)
            return true;
    }
    return false;
}

} // namespace

int mend_read_start(int in, char *buf, std::size_t size, std::size_t *got)
{
    *got = 0;
    if (size < MEND_MIN_BUFFER)
        return EINVAL;
    std::size_t have = 0;
    while (may_begin_mark(buf, have)) {
        std::size_t n = 0;
        int error = read_some(in, buf + have, read_size_for(size) - have, &n);
        if (error != 0)
            return error;
        if (n == 0)
            break;
        have += n;
    }
    *got = have;
    return 0;
}

const char *refused_encoding(const char *p, std::size_t n)
{
    for (const mark &m : REFUSED_MARKS) {
        if (n >= m.length && std::memcmp(p, m.bytes, m.length) == 0)
            return m.encoding;
    }
    return nullptr;
}

int mend_copy(int in, int out, char *buf, std::size_t size, std::size_t first, bool gather,
              int *failed)
{
    *failed = in;
    if (size < MEND_MIN_BUFFER)
        return EINVAL;
    // Reads land at the front of buf, the mended output gathers behind them.
    std::size_t block = read_size_for(size);
    output o = {
        .fd = out, .area = buf + block, .block = block, .held = 0, .carry = 0, .gather = gather};
    std::size_t got = first;
    int error = 0;
    while (got > 0) {
        error = take(&o, buf, got);
        if (error != 0) {
            *failed = out;
            return error;
        }
        error = read_some(in, buf, block, &got);
        if (error != 0) {
            // What was settled before the failure still goes out.
            int late = write_settled(&o);
            *failed = late != 0 ? out : in;
            return late != 0 ? late : error;
        }
    }
    error = finish(&o);
    if (error != 0)
        *failed = out;
    return error;
}
