// The entry point on Windows: the command line as UTF-16 (wmain, linked with
// -municode), handed on as WTF-8.
#include "entry.h"
#include "wide.h"

#include <cstdio>

// Paths are opened as typed: the runtime must not expand * and ?.
extern "C" {
int _dowildcard = 0;
}

namespace {

// A Windows command line holds at most 32767 UTF-16 units, each at most three
// bytes of WTF-8, and at most one argument per two units.
constexpr std::size_t ARG_TEXT_ROOM = 3 * 32768 + 32768;
constexpr std::size_t ARG_COUNT_ROOM = 32768 / 2 + 2;

char arg_text[ARG_TEXT_ROOM];
char *args[ARG_COUNT_ROOM];

} // namespace

int wmain(int argc, wchar_t **wargv)
{
    if (argc < 0 || static_cast<std::size_t>(argc) >= ARG_COUNT_ROOM) {
        std::fputs("command line too long\n", stderr);
        return 2;
    }
    std::size_t used = 0;
    for (int i = 0; i < argc; i++) {
        long n = wide_to_wtf8(wargv[i], arg_text + used, ARG_TEXT_ROOM - used);
        if (n < 0) {
            std::fputs("command line too long\n", stderr);
            return 2;
        }
        args[i] = arg_text + used;
        used += static_cast<std::size_t>(n) + 1;
    }
    args[argc] = nullptr;
    return tool_main(argc, args);
}
