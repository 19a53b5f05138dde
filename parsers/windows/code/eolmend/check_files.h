// eolmend --check FILE...: the files checked in turn, and what is printed.
#ifndef EOLMEND_CHECK_FILES_H
#define EOLMEND_CHECK_FILES_H

// Whether the files eolmend reads and writes go through text mode: on
// Windows (the build defines TOOL_TEXT_MODE_FILES there).
#ifdef TOOL_TEXT_MODE_FILES
inline constexpr bool TEXT_MODE_FILES = true;
#else
inline constexpr bool TEXT_MODE_FILES = false;
#endif

// eolmend --check FILE...: each file checked in turn, a message on standard
// error for each one that cannot be read; with explain, one line on standard
// output for each that would change, "FILE:LINE: " and what that line ends
// with. Returns 2 if a file could not be read, else 1 if one would change,
// else 0.
int check_files(char *const *paths, int count, bool explain);

#endif
