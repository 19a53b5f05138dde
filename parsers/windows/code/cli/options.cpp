/*
 * Sorts the command line into a lone help or version request, leading option words and operands,
 * and turns misuse into messages with exit status 2. The arguments read_arguments fills in are
 * what refuse_arguments judges, so reading comes first. Each refusal but the bare usage line sends
 * two messages, the problem and then the usage line, because message_start empties the one shared
 * buffer.
 */
#include "cli/options.h"

#include "cli/message.h"

#include <cstring>

namespace {

bool is_help_word(const char *arg)
{
    return std::strcmp(arg, "--help") == 0 || std::strcmp(arg, "-h") == 0;
}

bool is_version_word(const char *arg)
{
    return std::strcmp(arg, "--version") == 0;
}

// The index of arg in words[0..count), or -1.
int word_index(const char *arg, const char *const *words, int count)
{
    for (int i = 0; i < count; i++) {
        if (std::strcmp(arg, words[i]) == 0)
            return i;
    }
    return -1;
}

// "tool: usage_line", and exit status 2.
int send_usage(const char *tool, const char *usage_line)
{
    message_start(tool);
    message_text(usage_line);
    message_send();
    return 2;
}

// "tool: what 'arg'", then the usage line; exit status 2. The argument shows
// as message_path shows a path, between quotes.
int refuse_argument(const char *tool, const char *what, const char *arg, const char *usage_line)
{
    message_start(tool);
    message_text(what);
    // message_path writes an empty path as two quotes itself, so inside the quotes below it would
    // show as four.
    if (arg[0] == '\0') {
        message_text(" ''");
    } else {
        message_text(" '");
        message_path(arg);
        message_text("'");
    }
    message_send();
    return send_usage(tool, usage_line);
}

} // namespace

const char *lone_option_text(int argc, char **argv, const char *help, const char *version)
{
    if (argc != 2)
        return nullptr;
    const char *arg = argv[1];
    if (is_help_word(arg) || (SLASH_HELP && std::strcmp(arg, "/?") == 0))
        return help;
    if (is_version_word(arg))
        return version;
    return nullptr;
}

arguments read_arguments(int argc, char **argv, const char *const *words, int count)
{
    arguments args = {.given = 0, .operands = argv + argc, .count = 0, .unknown = nullptr};
    int i = 1;
    for (; i < argc; i++) {
        const char *arg = argv[i];
        // Only the first "--" is passed over: after "-- -- a" the operands are "--" and "a".
        if (std::strcmp(arg, "--") == 0) {
            i++;
            break;
        }
        int index = word_index(arg, words, count);
        if (index >= 0) {
            // A repeated word sets the same bit again; the shift limits a tool's list to the 32
            // bits of an unsigned.
            args.given |= 1u << index;
            continue;
        }
        // The unknown word stays among the operands, since i does not move past it.
        if (std::strncmp(arg, "--", 2) == 0 && !is_help_word(arg) && !is_version_word(arg))
            args.unknown = arg;
        break;
    }
    args.operands = argv + i;
    args.count = argc - i;
    return args;
}

int refuse_arguments(const char *tool, const arguments *args, int least, int most,
                     const char *usage_line)
{
    // Too few arguments for the tool get the usage line alone, as they
    // always did, an unknown word among them or not.
    if (args->count < least)
        return send_usage(tool, usage_line);
    if (args->unknown != nullptr)
        return refuse_argument(tool, "unrecognized option", args->unknown, usage_line);
    // With most 2 and three operands, operands[2] is the first one too many.
    if (most >= 0 && args->count > most)
        return refuse_argument(tool, "extra operand", args->operands[most], usage_line);
    return 0;
}

int refuse_usage(const char *tool, const char *problem, const char *usage_line)
{
    message_start(tool);
    message_text(problem);
    message_send();
    return send_usage(tool, usage_line);
}
