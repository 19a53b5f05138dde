#include "eolmend/check.h"

#include "bytes/find_byte.h"
#include "cli/message.h"
#include "eolmend/mend.h"
#include "io/fdio.h"
#include "os/system.h"

#include <cstring>

namespace {

// The reading state carried from one block to the next.
struct scan_state {
    bool count_lines;
    std::size_t run;        // the CRs right before the block's first byte
    unsigned long long lfs; // the LFs before the block, when counted
};

unsigned long long count_lfs(const char *p, const char *end)
{
    unsigned long long n = 0;
    for (; p != end; p++)
        n += *p == '\n';
    return n;
}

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
    found->line = s->count_lines ? s->lfs + count_lfs(b, at) + 1 : 0;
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
            s.lfs += count_lfs(buf, e);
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

namespace {

int fail(const char *path, const char *reason, const char *more = "")
{
    message_start("eolmend");
    message_path(path);
    message_text(": ");
    message_text(reason);
    message_text(more);
    message_send();
    return 2;
}

// "CR CR LF": crs CRs, then LF unless there is none.
void append_ending(std::size_t crs, bool lf)
{
    if (crs > 3) {
        message_number(crs);
        message_text(lf ? " CRs and LF" : " CRs");
        return;
    }
    for (std::size_t i = 0; i < crs; i++)
        message_text(i == 0 ? "CR" : " CR");
    if (lf)
        message_text(crs == 0 ? "LF" : " LF");
}

// "FILE:LINE: " and what stands there, on standard output.
int explain_change(const char *path, const change *c, bool text_mode)
{
    output_start();
    message_path(path);
    message_text(":");
    message_number(c->line);
    message_text(": ");
    switch (c->kind) {
    case change_kind::line_end:
        message_text("ends with ");
        append_ending(c->crs, true);
        message_text(", mended to ");
        append_ending(c->crs == 0 ? 1 : c->crs - 1, true);
        break;
    case change_kind::unterminated:
        message_text("ends with ");
        append_ending(c->crs, false);
        message_text(" and no LF, mended to ");
        append_ending(text_mode ? c->crs - 1 : c->crs - 2, true);
        break;
    case change_kind::ctrl_z:
        message_text("holds a Ctrl-Z, where mending ends the text");
        break;
    case change_kind::none:
        break;
    }
    return output_send();
}

// 0 clean, 1 would change, 2 cannot be read (after its message).
int check_file(const char *path, bool explain)
{
    int fd = -1;
    int error = open_input(path, &fd);
    if (error != 0)
        return fail(path, std::strerror(error));
    read_untranslated(fd);
    static char buf[MEND_BLOCK];
    std::size_t first = 0;
    error = mend_read_start(fd, buf, sizeof buf, &first);
    const char *encoding = error == 0 ? refused_encoding(buf, first) : nullptr;
    change c = {};
    if (error == 0 && encoding == nullptr)
        error = find_change(fd, TEXT_MODE_FILES, explain, buf, sizeof buf, first, &c);
    close_file(fd);
    if (error != 0)
        return fail(path, std::strerror(error));
    if (encoding != nullptr)
        return fail(path, encoding, " text is not supported");
    if (c.kind == change_kind::none)
        return 0;
    if (explain) {
        error = explain_change(path, &c, TEXT_MODE_FILES);
        if (error != 0)
            fail("standard output", std::strerror(error));
    }
    return 1;
}

} // namespace

int check_files(char *const *paths, int count, bool explain)
{
    int status = 0;
    for (int i = 0; i < count; i++) {
        int one = check_file(paths[i], explain);
        if (one > status)
            status = one;
    }
    return status;
}
