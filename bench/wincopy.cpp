// The Windows benchmark's yardsticks, built with the same toolchain as the
// tools, 128 KiB at a time through the C runtime's descriptors:
//
//   wincopy IN OUT            a plain binary copy (_read and _write, binary)
//   wincopy --read IN         reads IN in binary mode and writes nothing
//   wincopy --read-text IN    reads IN in text mode and writes nothing
//
// Exit status 0 done, 1 failure, 2 usage.
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

namespace {

char buf[128 * 1024];

int read_all(const char *path, int mode)
{
    int in = _open(path, _O_RDONLY | mode);
    if (in < 0)
        return 1;
    for (;;) {
        int got = _read(in, buf, sizeof buf);
        if (got < 0)
            return 1;
        if (got == 0)
            return _close(in) == 0 ? 0 : 1;
    }
}

int copy(const char *from, const char *to)
{
    int in = _open(from, _O_RDONLY | _O_BINARY);
    int out = _open(to, _O_WRONLY | _O_CREAT | _O_TRUNC | _O_BINARY, _S_IREAD | _S_IWRITE);
    if (in < 0 || out < 0)
        return 1;
    for (;;) {
        int got = _read(in, buf, sizeof buf);
        if (got < 0)
            return 1;
        if (got == 0)
            break;
        for (int done = 0; done < got;) {
            int n = _write(out, buf + done, static_cast<unsigned>(got - done));
            if (n <= 0)
                return 1;
            done += n;
        }
    }
    return _close(out) == 0 && _close(in) == 0 ? 0 : 1;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc == 3 && std::strcmp(argv[1], "--read") == 0)
        return read_all(argv[2], _O_BINARY);
    if (argc == 3 && std::strcmp(argv[1], "--read-text") == 0)
        return read_all(argv[2], _O_TEXT);
    if (argc == 3)
        return copy(argv[1], argv[2]);
    std::fputs("usage: wincopy IN OUT | --read IN | --read-text IN\n", stderr);
    return 2;
}
