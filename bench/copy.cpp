// The native benchmark's yardsticks, built with the same compiler as the
// tools, 128 KiB at a time through read and write:
//
//   copy IN OUT      a plain copy (OUT created or emptied)
//   copy --read IN   reads IN and writes nothing
//
// Exit status 0 done, 1 failure, 2 usage.
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {

char buf[128 * 1024];

int read_all(const char *path)
{
    int in = open(path, O_RDONLY);
    if (in < 0)
        return 1;
    for (;;) {
        ssize_t got = read(in, buf, sizeof buf);
        if (got < 0)
            return 1;
        if (got == 0)
            return close(in) == 0 ? 0 : 1;
    }
}

int copy(const char *from, const char *to)
{
    int in = open(from, O_RDONLY);
    int out = open(to, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (in < 0 || out < 0)
        return 1;
    for (;;) {
        ssize_t got = read(in, buf, sizeof buf);
        if (got < 0)
            return 1;
        if (got == 0)
            break;
        for (ssize_t done = 0; done < got;) {
            ssize_t n = write(out, buf + done, static_cast<std::size_t>(got - done));
            if (n <= 0)
                return 1;
            done += n;
        }
    }
    return close(out) == 0 && close(in) == 0 ? 0 : 1;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc == 3 && std::strcmp(argv[1], "--read") == 0)
        return read_all(argv[2]);
    if (argc == 3)
        return copy(argv[1], argv[2]);
    std::fputs("usage: copy IN OUT | --read IN\n", stderr);
    return 2;
}
