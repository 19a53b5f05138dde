// POSIX systems: the descriptors the program opens itself stay above 2, so
// that a standard descriptor closed at the start stays closed and no
// message or mended text lands in a file opened in its place.
#ifndef TOOL_HIGH_DESCRIPTOR_H
#define TOOL_HIGH_DESCRIPTOR_H

// Takes fd as open() or openat() returned it: a descriptor of 0, 1 or 2 is
// moved above 2 (close-on-exec) and closed. Returns the descriptor, or -1
// with errno set (EMFILE where the limit on open files allows none above 2).
int move_above_standard(int fd);

#endif
