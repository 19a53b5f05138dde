// The options both programs take: help and version, each an option only as
// the sole argument; beside other arguments the same words are paths.
#ifndef TOOL_OPTIONS_H
#define TOOL_OPTIONS_H

// "/?" asks for help too where the platform's users type it: on Windows,
// where it cannot name a file (the build defines TOOL_SLASH_HELP there).
// TOOL_OPTION_LIST is the options as the help's usage line lists them.
#ifdef TOOL_SLASH_HELP
inline constexpr bool SLASH_HELP = true;
#define TOOL_OPTION_LIST "--help | -h | /? | --version"
#else
inline constexpr bool SLASH_HELP = false;
#define TOOL_OPTION_LIST "--help | -h | --version"
#endif

// The text to print when the arguments after the program's name are one
// option alone: help for --help, -h (and /?), version for --version;
// nullptr otherwise.
const char *lone_option_text(int argc, char **argv, const char *help, const char *version);

#endif
