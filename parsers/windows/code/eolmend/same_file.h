// File identity checks made before the output is opened, so that nothing is
// truncated that eolmend is about to read.
#ifndef EOLMEND_SAME_FILE_H
#define EOLMEND_SAME_FILE_H

#include <cstdio>

// Returns 0 if the open stream can be read as a file, else an errno value
// (EISDIR for a directory).
int check_readable_file(std::FILE *in);

// True when path names an existing regular file that is the one open as in,
// whatever the spelling, hard link or symbolic link. Pipes, terminals and
// devices are never the same file in this sense.
bool is_same_regular_file(std::FILE *in, const char *path);

#endif
