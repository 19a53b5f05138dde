// The options both programs take. Help and version are each an option only
// as the sole argument; beside other arguments the same words are paths, as
// they always were. A tool's other options are exact words at the front of
// its arguments, up to the first that is none of them; "--" ends them too.
// Every other argument, one that begins with a dash included, is a path or
// other operand as typed, except that a word at the front that begins with
// "--" and is no option of the tool is a usage error.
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

// A tool's arguments once its options are read.
struct arguments {
    unsigned given;      // bit i set: option word i of the tool's list was given
    char **operands;     // the arguments after the options and a "--" ending them
    int count;           // how many operands
    const char *unknown; // the first word at the front that begins with "--" and
                         // is no option, or nullptr; the operands start there
};

// Reads the options at the front of argv[1..argc): the count words of
// words, each word's bit (1 << its index) set in given, in any order and
// repeated, up to the first argument that is none of them or "--" (which is
// passed over). --help, -h and --version are no options there: they begin
// the operands.
arguments read_arguments(int argc, char **argv, const char *const *words, int count);

// A usage error: for fewer than least operands (an unknown word counted as
// the first), the usage line alone, "tool: usage_line"; for an unknown
// option, a message that names it; for more than most operands (most < 0:
// any number), one that names the first extra operand; each of these two
// followed by the usage line. Returns 2 after the message, or 0 when none of
// these applies.
int refuse_arguments(const char *tool, const arguments *args, int least, int most,
                     const char *usage_line);

// The usage error for arguments that do not go together: "tool: problem"
// and the usage line. Returns 2.
int refuse_usage(const char *tool, const char *problem, const char *usage_line);

#endif
