/*
 * Compares a sole argument, whole and case-sensitively, with the option words and hands back the
 * caller's matching text.
 */
#include "cli/options.h"

#include <cstring>

const char *lone_option_text(int argc, char **argv, const char *help, const char *version)
{
    // argc counts the program's name too; at 1, argv[1] is null and strcmp must not see it.
    if (argc != 2)
        return nullptr;
    const char *arg = argv[1];
    if (std::strcmp(arg, "--help") == 0 || std::strcmp(arg, "-h") == 0 ||
        (SLASH_HELP && std::strcmp(arg, "/?") == 0))
        return help;
    if (std::strcmp(arg, "--version") == 0)
        return version;
    return nullptr;
}
