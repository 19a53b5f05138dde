#include "eolmend/check.h"

#include "bytes/count_lf.h"
#include "bytes/find_byte.h"
#include "io/fdio.h"

namespace {

// The reading state carried from one block to the next.
struct scan_state {
    bool count_lines;
    std::size_t run;        // the CRs right before the block's first byte
    unsigned long long lfs; // the LFs before the block, when counted
};

// The CRs right before at, back to the block's start b and, through it,
// the run carried from the block before.
std::size_t crs_before(const scan_state *s, const char *b, const char *at)
{
    const char *p = at;
    while (p != b && p[-1] == '\r')
        p--;
    return static_cast<std::size_t>(at - p) + (p == b ? s->run : 0);
}

// Records a change of kind at `at` in the block that starts at b.
bool found_at(const scan_state *s, const char *b, const char *at, change_kind kind, std::size_t crs,
              change *found)
{
    found->kind = kind;
    found->crs = crs;
    found->line = s->count_lines ? s->lfs + count_lf(b, at) + 1 : 0;
    return true;
}

// Without text mode: the first LF that a CR stands before.
bool find_cr_lf(scan_state *s, const char *b, const char *e, change *found)
{
    const char *p = b;
    std::size_t carried = s->run;
    while (p != e) {
        const char *cr = carried != 0 ? p : find_byte(p, e, '\r');
        if (cr == nullptr)
            break;
        const char *q = cr;
        while (q != e && *q == '\r')
            q++;
        std::size_t crs = static_cast<std::size_t>(q - cr) + carried;
        carried = 0;
        if (q == e) {
            s->run = crs;
            return false;
        }
        if (*q == '\n' && crs != 0)
            return found_at(s, b, q, change_kind::line_end, crs, found);
        p = q + 1;
    }
    s->run = 0;
    return false;
}

// With text mode: the first LF with other than one CR before it, or a
// Ctrl-Z, whichever comes first.
bool find_text_mode_change(scan_state *s, const char *b, const char *e, change *found)
{
    const char *z = find_byte(b, e, '\x1a');
    const char *end = z != nullptr ? z : e;
    for (const char *p = b; p != end;) {
        const char *lf = find_byte(p, end, '\n');
        if (lf == nullptr)
            break;
        std::size_t crs = crs_before(s, b, lf);
        if (crs != 1)
            return found_at(s, b, lf, change_kind::line_end, crs, found);
        p = lf + 1;
    }
    if (z != nullptr)
        return found_at(s, b, z, change_kind::ctrl_z, 0, found);
    s->run = crs_before(s, b, e);
    return false;
}

} // namespace

int find_change(int fd, bool text_mode, bool count_lines, char *buf, std::size_t size,
                std::size_t first, change *found)
{
    *found = {.kind = change_kind::none, .crs = 0, .line = 0};
    scan_state s = {.count_lines = count_lines, .run = 0, .lfs = 0};
    std::size_t got = first;
    while (got != 0) {
        const char *e = buf + got;
        if (text_mode ? find_text_mode_change(&s, buf, e, found) : find_cr_lf(&s, buf, e, found))
            return 0;
        if (count_lines)
            s.lfs += count_lf(buf, e);
        int error = read_some(fd, buf, size, &got);
        if (error != 0)
            return error;
    }
    if (s.run >= 2) {
        found->kind = change_kind::unterminated;
        found->crs = s.run;
        found->line = count_lines ? s.lfs + 1 : 0;
    }
    return 0;
}
