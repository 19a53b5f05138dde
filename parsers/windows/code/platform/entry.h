// The program's entry point is the platform's (main, or wmain on Windows);
// it sets the process up and calls the tool's own tool_main with the
// arguments as UTF-8 (on Windows, WTF-8, so that any name Windows can hold
// comes through unchanged).
#ifndef TOOL_ENTRY_H
#define TOOL_ENTRY_H

int tool_main(int argc, char **argv);

#endif
