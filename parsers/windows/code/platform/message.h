// One-line messages on standard error, "tool: subject: reason", built in a
// fixed buffer and written in one write, so that other writers to the same
// log cannot split them and a path cannot drive a terminal.
#ifndef TOOL_MESSAGE_H
#define TOOL_MESSAGE_H

#include <cstddef>

// Starts a message with "tool: ".
void message_start(const char *tool);

// Appends text as it is.
void message_text(const char *text);

// Appends a path with its control characters escaped: \n, \r, \t, and \xHH
// for the other C0 controls, DEL, and the C1 controls whether raw bytes or
// UTF-8 (C2 80 to C2 9F). Other bytes are kept, so names show as typed.
void message_path(const char *path);

// Ends the line and writes the message. Returns false if the write failed.
bool message_send();

// Prints text on standard output, for --help and --version. Returns the exit
// status: 0, or 1 after a message if it could not all be written.
int print_text(const char *tool, const char *text);

// Writes n bytes of a finished message to standard error in one write, with
// the platform's line end after them; text has room for two more bytes.
bool write_error_line(const char *text, std::size_t n);

#endif
