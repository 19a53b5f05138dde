// Standard error on Windows: to a console through the wide console API, so
// that any name shows as typed whatever the console's code page; to a file
// or pipe as UTF-8. Either way in one write, ending in CR LF.
#include "message.h"
#include "wide.h"

#include <windows.h>

namespace {

// Room for the longest message in UTF-16 units.
constexpr std::size_t WIDE_ROOM = 2 * 4 * 128 * 1024 + 1024;
wchar_t wide_message[WIDE_ROOM];

} // namespace

bool write_error_line(const char *text, std::size_t n)
{
    char *end = const_cast<char *>(text) + n;
    end[0] = '\r';
    end[1] = '\n';
    n += 2;
    HANDLE h = GetStdHandle(STD_ERROR_HANDLE);
    if (h == nullptr || h == INVALID_HANDLE_VALUE)
        return false;
    DWORD mode = 0;
    if (GetConsoleMode(h, &mode) != 0) {
        long units = wtf8_to_wide(text, n, wide_message, WIDE_ROOM);
        DWORD written = 0;
        return units >= 0 &&
               WriteConsoleW(h, wide_message, static_cast<DWORD>(units), &written, nullptr) != 0;
    }
    DWORD written = 0;
    return WriteFile(h, text, static_cast<DWORD>(n), &written, nullptr) != 0 && written == n;
}
