#include "eolmend/mend.h"

#include "bytes/drop_cr.h"
#include "bytes/find_byte.h"
#include "bytes/text_mend.h"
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

// The copy where both descriptors are in text mode done by text_mode.h (on
// Windows): the bytes are read untranslated, and text mode's reading, the
// CR rule and text mode's writing are done in one pass (bytes/text_mend.h)
// into the output area, which leaves untranslated: in whole blocks when
// gathering, else what each read brings.
struct text_copy {
    int fd;
    char *area;        // room for block + MEND_MAX_CARRY bytes
    std::size_t room;  // the area's size
    std::size_t block; // write size when gathering
    std::size_t held;  // bytes in area, not yet written
    bool gather;
    text_mend_state state;
};

// Writes the held bytes: gathering, the one block they fill, the rest moved
// to the front; else all of them.
int write_text_held(text_copy *c)
{
    std::size_t n = c->gather && c->held >= c->block ? c->block : c->held;
    int error = write_all_untranslated(c->fd, c->area, n);
    if (error != 0)
        return error;
    std::memmove(c->area, c->area + n, c->held - n);
    c->held -= n;
    return 0;
}

// One byte of output, written at once when it fills a block.
int put_text(text_copy *c, char ch)
{
    c->area[c->held++] = ch;
    return c->held == c->block ? write_text_held(c) : 0;
}

// The first bytes, which mend_read_start read through text mode: the CR rule
// and LF as CR LF, one byte at a time. The CRs at their end go on as the CR
// that the one pass holds.
int take_read_text(text_copy *c, const char *p, std::size_t n)
{
    std::size_t crs = 0; // CRs not yet written, up to MEND_MAX_CARRY
    int error = 0;
    for (std::size_t i = 0; i < n && error == 0; i++) {
        if (p[i] == '\r') {
            if (crs == MEND_MAX_CARRY)
                error = put_text(c, '\r');
            else
                crs++;
            continue;
        }
        if (p[i] == '\n' && crs > 0)
            crs--; // the CR before the LF
        for (; crs > 0 && error == 0; crs--)
            error = put_text(c, '\r');
        if (p[i] == '\n' && error == 0)
            error = put_text(c, '\r');
        if (error == 0)
            error = put_text(c, p[i]);
    }
    if (crs == MEND_MAX_CARRY && error == 0)
        error = put_text(c, '\r');
    c->state = {.cr_held = crs > 0, .cr_before_held = crs == MEND_MAX_CARRY, .ended = false};
    return error;
}

// Mends the n bytes of one read into the area, writing it out each time it
// fills.
int take_raw(text_copy *c, const char *p, std::size_t n)
{
    while (n > 0 && !c->state.ended) {
        std::size_t written = 0;
        std::size_t taken =
            mend_text_bytes(&c->state, p, n, c->area + c->held, c->room - c->held, &written);
        c->held += written;
        p += taken;
        n -= taken;
        // The pass stops short only with the area full, past a block.
        if (c->held >= c->block || (n > 0 && !c->state.ended)) {
            int error = write_text_held(c);
            if (error != 0)
                return error;
        }
    }
    return c->gather || c->held == 0 ? 0 : write_text_held(c);
}

int mend_copy_text(int in, int out, char *buf, std::size_t size, std::size_t first, bool gather,
                   int *failed)
{
    std::size_t block = read_size_for(size);
    text_copy c = {.fd = out,
                   .area = buf + block,
                   .room = size - block,
                   .block = block,
                   .held = 0,
                   .gather = gather,
                   .state = {}};
    *failed = out;
    int error = take_read_text(&c, buf, first);
    if (error == 0 && !gather && c.held != 0)
        error = write_text_held(&c);
    while (error == 0 && !c.state.ended) {
        std::size_t got = 0;
        error = read_some_untranslated(in, buf, block, &got);
        if (error != 0) {
            // What was settled before the failure still goes out.
            int late = c.held == 0 ? 0 : write_all_untranslated(out, c.area, c.held);
            *failed = late != 0 ? out : in;
            return late != 0 ? late : error;
        }
        if (got == 0)
            break;
        error = take_raw(&c, buf, got);
    }
    if (error != 0)
        return error;
    c.held += mend_text_end(&c.state, c.area + c.held);
    return c.held == 0 ? 0 : write_all_untranslated(out, c.area, c.held);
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
    if (own_text_mode(in) && own_text_mode(out))
        return mend_copy_text(in, out, buf, size, first, gather, failed);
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
