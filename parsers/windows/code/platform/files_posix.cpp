// Opening files on POSIX systems, with the names of inherited descriptors.
#include "files.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The descriptor that path names as an inherited one, or -1: /dev/stdin,
// /dev/stdout, /dev/stderr, /dev/fd/N and /proc/self/fd/N, as gawk has them.
int inherited_descriptor(const char *path)
{
    if (std::strcmp(path, "/dev/stdin") == 0)
        return 0;
    if (std::strcmp(path, "/dev/stdout") == 0)
        return 1;
    if (std::strcmp(path, "/dev/stderr") == 0)
        return 2;
    const char *digits = nullptr;
    if (std::strncmp(path, "/dev/fd/", 8) == 0)
        digits = path + 8;
    else if (std::strncmp(path, "/proc/self/fd/", 14) == 0)
        digits = path + 14;
    if (digits == nullptr || *digits == '\0')
        return -1;
    long n = 0;
    for (const char *p = digits; *p != '\0'; p++) {
        if (*p < '0' || *p > '9')
            return -1;
        n = n * 10 + (*p - '0');
        if (n > INT_MAX)
            return -1;
    }
    return static_cast<int>(n);
}

// Checks that an inherited descriptor is open; returns 0 or EBADF.
int check_open(int fd)
{
    return fcntl(fd, F_GETFL) == -1 ? EBADF : 0;
}

} // namespace

int open_input(const char *path, int *fd)
{
    int inherited = inherited_descriptor(path);
    int opened = inherited >= 0 ? inherited : open(path, O_RDONLY | O_NOCTTY | O_CLOEXEC);
    if (opened < 0)
        return errno;
    if (inherited >= 0 && check_open(opened) != 0)
        return EBADF;
    struct stat st;
    int error = fstat(opened, &st) != 0 ? errno : S_ISDIR(st.st_mode) ? EISDIR : 0;
    if (error != 0) {
        if (inherited < 0)
            close(opened);
        return error;
    }
    *fd = opened;
    return 0;
}

int open_output(const char *path, int *fd, bool *inherited)
{
    int named = inherited_descriptor(path);
    *inherited = named >= 0;
    if (named >= 0) {
        if (check_open(named) != 0)
            return EBADF;
        *fd = named;
        return 0;
    }
    int opened = open(path, O_WRONLY | O_CREAT | O_NOCTTY | O_CLOEXEC, 0666);
    if (opened < 0)
        return errno;
    *fd = opened;
    return 0;
}

bool same_regular_file(int a, int b)
{
    struct stat sa;
    struct stat sb;
    return fstat(a, &sa) == 0 && fstat(b, &sb) == 0 && S_ISREG(sa.st_mode) && S_ISREG(sb.st_mode) &&
           sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

bool is_regular_file(int fd)
{
    struct stat st;
    return fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
}

int empty_file(int fd)
{
    // An empty file is left alone: on ext4, truncating even an empty file
    // makes close wait for the whole output to be written back.
    struct stat st;
    if (fstat(fd, &st) != 0)
        return errno;
    if (!S_ISREG(st.st_mode) || st.st_size == 0)
        return 0;
    return ftruncate(fd, 0) == 0 ? 0 : errno;
}

int close_file(int fd)
{
    // The descriptor is gone even when close reports a failure.
    return close(fd) == 0 || errno == EINTR ? 0 : errno;
}
