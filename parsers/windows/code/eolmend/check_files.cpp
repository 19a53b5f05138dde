/*
 * Checks files one after another without writing to them and folds the outcomes into one exit
 * status, the highest seen. Each file's first block is read and tested for a refused encoding, and
 * only then searched for its first change, through the same buffer. With explain, that change is
 * put into words, which repeat the arithmetic of mending and must stay in step with it.
 */
#include "eolmend/check_files.h"

#include "cli/message.h"
#include "eolmend/check.h"
#include "eolmend/mend.h"
#include "io/fdio.h"
#include "os/system.h"

#include <cstring>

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
        // A lone LF counts as a change only in text mode, where it gains a CR. Otherwise one CR
        // goes: CR CR LF is shown as mended to CR LF.
        append_ending(c->crs == 0 ? 1 : c->crs - 1, true);
        break;
    case change_kind::unterminated:
        message_text("ends with ");
        append_ending(c->crs, false);
        message_text(" and no LF, mended to ");
        // The last two CRs become one LF, which text mode writes as CR LF: three CRs end as CR CR
        // LF there and as CR LF elsewhere. crs is at least 2 here, so neither subtraction wraps.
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
    // Must come before the first read: translated reads would hide the very CRs and Ctrl-Z that
    // are searched for.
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
