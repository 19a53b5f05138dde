// Replacing a file where it stands, for eolmend --in-place: the file is
// opened and checked on its own handle, its replacement is made beside it in
// the same folder under a name no other file has (".eolmend-" and 16 hex
// digits, ".tmp"), private until it is complete, then flushed and renamed
// over the file in one step, so that the file holds its old bytes or its
// whole new ones at every moment. replace_posix.cpp and replace_windows.cpp
// hold the two platforms' forms. One file is handled at a time. Every
// function here that reports a failure returns 0 or an errno value.
#ifndef TOOL_REPLACE_H
#define TOOL_REPLACE_H

// Why a file is not replaced, once it is open.
enum class replace_refusal {
    none,
    symbolic_link, // replacing it would break the link
    hard_links,    // replacing it would part its names
    folder,
    device,
    fifo,
    socket,
    other,     // another kind of file, or a reparse point that is no link
    read_only, // no write permission bit (on Windows, the read-only attribute)
};

// The steps after the file is open, for the words of a failure.
enum class replace_step {
    create, // making the replacement
    owner,  // giving it the file's owner and group
    mode,   // giving it the file's permission bits
    flush,  // flushing it to the disk
    close,  // closing it: a write that failed late
    rename, // renaming it over the file
    folder, // flushing the folder after the rename: the file is replaced
};

// Opens path, a regular file with one link that can be written, for
// reading into *fd (fdio.h's reads, in text mode). A symbolic link is not
// followed. For a file that is no such file, returns 0 with *refused set,
// *links its link count for hard_links, and nothing open.
int replace_open(const char *path, int *fd, replace_refusal *refused, unsigned long *links);

// Starts the reads of fd again from the file's first byte, in text mode.
int replace_rewind(int fd);

// Makes the replacement beside the file and opens it for writing into *out
// (fdio.h's writes, in text mode).
int replace_create(int *out);

// The path of the replacement replace_create made, as a message shows it:
// the file's folder as typed and the replacement's name.
const char *replace_temp_path();

// Gives the replacement, open as out, the file's owner, group and
// permission bits, flushes and closes it, closes the file (in) and renames
// the replacement over it, then flushes the folder. On a failure *step says
// where; before the rename the replacement is removed, and *kept is the
// error that kept it from being removed (0 when it was).
int replace_commit(int in, int out, replace_step *step, int *kept);

// Closes the file, and the replacement if out >= 0, which is then removed;
// returns the error that kept it from being removed, or 0.
int replace_abandon(int in, int out);

#endif
