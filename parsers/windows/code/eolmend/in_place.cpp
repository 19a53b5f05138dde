/*
 * Mends files by replacement: each is searched for its first change, and only if there is one is
 * it read again from the start, copied mended into a new file and renamed over the old one. The
 * input descriptor passes from replace_open to exactly one of replace_abandon and replace_commit,
 * whichever way the work ends. One static buffer serves both readings, so files are handled
 * strictly one at a time. A failure costs its own file only and turns the final status to 1.
 */
#include "eolmend/in_place.h"

#include "cli/message.h"
#include "eolmend/check.h"
#include "eolmend/check_files.h"
#include "eolmend/mend.h"
#include "io/fdio.h"
#include "os/replace.h"

#include <cstring>

namespace {

// "eolmend: path: reason", then the rest of the message; returns 1.
void start(const char *path, const char *reason)
{
    // Leaves the message open: fail and fail_replacing add their own parts and then send it.
    message_start("eolmend");
    message_path(path);
    message_text(": ");
    message_text(reason);
}

int fail(const char *path, const char *reason, const char *more = "")
{
    start(path, reason);
    message_text(more);
    message_send();
    return 1;
}

// hard_links has no words of its own here because refuse handles it first, with the count of
// links.
const char *refusal_words(replace_refusal refused)
{
    switch (refused) {
    case replace_refusal::symbolic_link:
        return "is a symbolic link: replacing it would break the link (name its target)";
    case replace_refusal::folder:
        return "is a folder, not a regular file";
    case replace_refusal::device:
        return "is a device, not a regular file: replacing it would put a file in its place";
    case replace_refusal::fifo:
        return "is a FIFO, not a regular file: replacing it would put a file in its place";
    case replace_refusal::socket:
        return "is a socket, not a regular file: replacing it would put a file in its place";
    case replace_refusal::read_only:
        return "is read-only: it is not replaced";
    case replace_refusal::hard_links:
    case replace_refusal::other:
    case replace_refusal::none:
        break;
    }
    return "is not a regular file";
}

int refuse(const char *path, replace_refusal refused, unsigned long links)
{
    if (refused != replace_refusal::hard_links)
        return fail(path, refusal_words(refused));
    message_start("eolmend");
    message_path(path);
    message_text(": has ");
    message_number(links);
    message_text(" hard links: replacing it would part them");
    message_send();
    return 1;
}

// The words follow straight after the error's reason, hence the leading space. A failure at folder
// comes after the rename: the file is already replaced, though the status is still 1.
const char *step_words(replace_step step)
{
    switch (step) {
    case replace_step::create:
        return " (making its replacement in its folder)";
    case replace_step::owner:
        return " (keeping its owner and group)";
    case replace_step::mode:
        return " (keeping its permissions)";
    case replace_step::flush:
        return " (flushing its replacement to the disk)";
    case replace_step::close:
        return " (writing its replacement)";
    case replace_step::rename:
        return " (renaming its replacement over it)";
    case replace_step::folder:
        return " (flushing its folder after it was replaced)";
    }
    return "";
}

// The message for a failure once the replacement was made: the reason, the
// step, and, if the replacement could not be removed, where it was left.
int fail_replacing(const char *path, int error, const char *step, int kept)
{
    start(path, std::strerror(error));
    message_text(step);
    if (kept != 0) {
        message_text("; its unfinished replacement ");
        message_path(replace_temp_path());
        message_text(" is left: ");
        message_text(std::strerror(kept));
    }
    message_send();
    return 1;
}

// Mends the file open as in into a new replacement and renames it over the
// file; buf holds the file's first `first` bytes.
int replace_mended(const char *path, int in, char *buf, std::size_t first)
{
    int out = -1;
    int error = replace_create(&out);
    if (error != 0) {
        // No replacement exists yet, so -1 stands for its descriptor and only the input is given
        // up.
        replace_abandon(in, -1);
        return fail_replacing(path, error, step_words(replace_step::create), 0);
    }
    // Starts as the output, so an error counts as one of writing unless mend_copy names the input.
    int failed = out;
    error = mend_copy(in, out, buf, MEND_BUFFER_SIZE, first, true, &failed);
    if (error != 0) {
        int kept = replace_abandon(in, out);
        // A failed read of the input needs no step: the path and the reason already say it.
        return fail_replacing(path, error, failed == in ? "" : " (writing its replacement)", kept);
    }
    // Only a starting value: step is read just when replace_commit fails.
    replace_step step = replace_step::create;
    int kept = 0;
    error = replace_commit(in, out, &step, &kept);
    return error != 0 ? fail_replacing(path, error, step_words(step), kept) : 0;
}

// One file: read to its first change, then, if there is one, mended from
// its start into the replacement. A file that mending leaves as it is is
// left alone, times and all.
int mend_in_place(const char *path)
{
    int in = -1;
    replace_refusal refused = replace_refusal::none;
    unsigned long links = 0;
    int error = replace_open(path, &in, &refused, &links);
    if (error != 0)
        return fail(path, std::strerror(error));
    if (refused != replace_refusal::none)
        return refuse(path, refused, links);
    static char buf[MEND_BUFFER_SIZE];
    read_untranslated(in);
    std::size_t first = 0;
    error = mend_read_start(in, buf, MEND_BUFFER_SIZE, &first);
    const char *encoding = error == 0 ? refused_encoding(buf, first) : nullptr;
    change found = {};
    // Lines are not counted, as only the kind of change matters here; counting serves the messages
    // of --check.
    if (error == 0 && encoding == nullptr)
        error = find_change(in, TEXT_MODE_FILES, false, buf, MEND_BUFFER_SIZE, first, &found);
    if (error == 0 && encoding == nullptr && found.kind != change_kind::none) {
        // The search has used up the input and overwritten buf, so the copy needs the file back at
        // its start and its first block, with a new value of first, read again. If either fails,
        // control falls to the shared clean-up below, with no replacement made.
        error = replace_rewind(in);
        if (error == 0)
            error = mend_read_start(in, buf, MEND_BUFFER_SIZE, &first);
        // replace_mended takes over the descriptor and gives it up on each of its paths, so
        // replace_abandon must not follow.
        if (error == 0)
            return replace_mended(path, in, buf, first);
    }
    // Reached when nothing is to be replaced: an error, a refused encoding or a file that needs no
    // mending. The error was saved before this call, so the message still gives the first cause.
    replace_abandon(in, -1);
    if (error != 0)
        return fail(path, std::strerror(error));
    if (encoding != nullptr)
        return fail(path, encoding, " text is not supported");
    return 0;
}

} // namespace

int mend_files_in_place(char *const *paths, int count)
{
    int status = 0;
    for (int i = 0; i < count; i++) {
        if (mend_in_place(paths[i]) != 0)
            status = 1;
    }
    return status;
}
