#include "io/text_mode.h"

#include "bytes/drop_cr.h"
#include "bytes/expand_lf.h"
#include "bytes/find_byte.h"

namespace {

constexpr char CTRL_Z = '\x1a';

// Turns the n bytes read at buf into text in place: they end at a Ctrl-Z,
// and each CR LF becomes LF. Unless the input is at its end, a CR in the last
// place is held back in t: the next byte tells whether it is half of a CR LF.
// Returns the count left.
std::size_t translate(text_input *t, char *buf, std::size_t n, bool at_end)
{
    // One search for both, for most blocks hold neither.
    const char *first = find_either_byte(buf, buf + n, CTRL_Z, '\r');
    const char *z = first != nullptr && *first == CTRL_Z ? first
                    : first != nullptr                   ? find_byte(first, buf + n, CTRL_Z)
                                                         : nullptr;
    if (z != nullptr) {
        n = static_cast<std::size_t>(z - buf);
        t->ended = true;
        at_end = true;
    }
    if (first != nullptr && *first == '\r') {
        auto before = static_cast<std::size_t>(first - buf);
        n = before + copy_without_cr_before_lf(buf + before, n - before, buf + before);
    }
    if (!at_end && n > 0 && buf[n - 1] == '\r') {
        t->has_pending = true;
        t->pending = '\r';
        n--;
    }
    return n;
}

// Room for one byte only, and a CR pending: reads the byte after it on its
// own to tell CR LF (delivered as LF) from a lone CR.
int read_after_cr(text_input *t, raw_read_fn raw, int fd, char *buf, std::size_t *got)
{
    char next = 0;
    std::size_t k = 0;
    int error = raw(fd, &next, 1, &k);
    if (error != 0) {
        t->has_pending = true;
        return error;
    }
    buf[0] = k == 1 && next == '\n' ? '\n' : '\r';
    if (k == 1 && next != '\n') {
        t->has_pending = true;
        t->pending = next;
    }
    *got = 1;
    return 0;
}

} // namespace

int read_text(text_input *t, raw_read_fn raw, int fd, char *buf, std::size_t n, std::size_t *got)
{
    *got = 0;
    if (t->ended || n == 0)
        return 0;
    for (;;) {
        std::size_t have = 0;
        if (t->has_pending) {
            t->has_pending = false;
            buf[have++] = t->pending;
            // A byte that is no CR goes out alone, without waiting for more.
            if (t->untranslated || t->pending != '\r') {
                *got = t->untranslated ? 1 : translate(t, buf, 1, true);
                return 0;
            }
            // No room behind the CR: read one byte, all that t can hold back.
            if (n == 1)
                return read_after_cr(t, raw, fd, buf, got);
        }
        std::size_t more = 0;
        int error = raw(fd, buf + have, n - have, &more);
        if (error != 0) {
            t->has_pending = have != 0;
            return error;
        }
        if (t->untranslated) {
            *got = more;
            return 0;
        }
        std::size_t count = translate(t, buf, have + more, more == 0);
        // Only a CR came and is held: read on, as *got 0 would end the input.
        if (count > 0 || more == 0 || t->ended) {
            *got = count;
            return 0;
        }
    }
}

int read_text_untranslated(text_input *t, raw_read_fn raw, int fd, char *buf, std::size_t n,
                           std::size_t *got)
{
    *got = 0;
    if (t->ended || n == 0)
        return 0;
    if (t->has_pending) {
        t->has_pending = false;
        buf[0] = t->pending;
        *got = 1;
        return 0;
    }
    return raw(fd, buf, n, got);
}

int write_text(raw_write_fn raw, int fd, const char *p, std::size_t n, char *room)
{
    while (n > 0) {
        std::size_t k = n < TEXT_WRITE_CHUNK ? n : TEXT_WRITE_CHUNK;
        int error = raw(fd, room, expand_lf(p, k, room));
        if (error != 0)
            return error;
        p += k;
        n -= k;
    }
    return 0;
}
