// spawn_wide PROGRAM ARG...: runs PROGRAM with arguments that may hold any
// UTF-16 code unit, which a command line passed in from Linux cannot carry
// through Wine: \uXXXX in an argument stands for that unit. Standard
// handles are inherited. Exit status: the program's, or 127 if it did not
// start.
#include <cwchar>
#include <process.h>
#include <string>
#include <vector>

namespace {

std::wstring decode(const wchar_t *arg)
{
    std::wstring out;
    for (const wchar_t *p = arg; *p != 0; p++) {
        if (p[0] == L'\\' && p[1] == L'u' && std::wcslen(p) >= 6) {
            out += static_cast<wchar_t>(std::wcstoul(std::wstring(p + 2, 4).c_str(), nullptr, 16));
            p += 5;
        } else {
            out += *p;
        }
    }
    return out;
}

} // namespace

int wmain(int argc, wchar_t **argv)
{
    if (argc < 2)
        return 127;
    std::vector<std::wstring> args;
    for (int i = 1; i < argc; i++)
        args.push_back(decode(argv[i]));
    std::vector<const wchar_t *> pointers;
    for (const std::wstring &a : args)
        pointers.push_back(a.c_str());
    pointers.push_back(nullptr);
    intptr_t status = _wspawnv(_P_WAIT, pointers[0], pointers.data());
    return status < 0 ? 127 : static_cast<int>(status);
}
