// The one-line messages the programs write on standard error, and the help
// and version text on standard output. Portable code, built and tested on
// every platform; a finished message goes out through write_error_line
// (system.h), and nothing in system_* calls back into it.
#ifndef TOOL_MESSAGE_H
#define TOOL_MESSAGE_H

// Messages "tool: subject: reason", built in a fixed buffer and written in
// one write, so that other writers to the same log cannot split them (a
// Windows console takes a long one in pieces: system_windows.cpp).
void message_start(const char *tool);

// Appends text as it is.
void message_text(const char *text);

// Appends a path so that the message stays one line of valid UTF-8 that
// cannot drive a terminal: \n, \r and \t, and \xHH for the other C0
// controls, DEL, the C1 controls (raw or as UTF-8), the line and paragraph
// separators and the default-ignorable code points, the bidirectional
// controls among them (each byte of their UTF-8), and
// every byte that is not part of a valid UTF-8 character (lone surrogates
// included). A path with any of these, or with a backslash that would read
// as an escape (before n, r, t, x or another backslash), has each of its
// backslashes doubled, so that an escape never reads as typed text; other
// paths show as typed, Windows folders and all. An empty path shows as '',
// a path of two quotes as \x27\x27.
void message_path(const char *path);

// Ends the line and writes the message.
int message_send();

// Prints text on standard output, for --help and --version. Returns the exit
// status: 0, or 1 after a message if it could not all be written.
int print_text(const char *tool, const char *text);

#endif
