// The Windows entry point's answer to the C runtime's checks of a call's
// arguments (system_windows.cpp).
#ifndef TOOL_RUNTIME_CHECK_H
#define TOOL_RUNTIME_CHECK_H

#include <cstdint>
#include <cstdlib>

// The invalid-parameter handler wmain installs as its first step. It
// returns, so that a call the runtime refuses (a descriptor that is not
// open, say) fails with its errno, EBADF or EINVAL, and the tool reports it
// as it reports any failure. The runtime's default handler ends the program
// at once with no message (status 0xC0000409). mingw-w64's start-up code
// installs one that returns too, MSVC's none: this one holds for both.
void __cdecl return_from_runtime_check(const wchar_t *expression, const wchar_t *function,
                                       const wchar_t *file, unsigned line, std::uintptr_t reserved);

#endif
