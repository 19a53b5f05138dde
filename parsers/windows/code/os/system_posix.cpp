// The programs on POSIX systems: the entry point, the files named on the
// command line (with the names of inherited descriptors) and standard error.
#include "io/fdio.h"
#include "os/high_descriptor.h"
#include "os/system.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

int move_above_standard(int fd)
{
    if (fd < 0 || fd > STDERR_FILENO)
        return fd;
    int moved = fcntl(fd, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
    // EINVAL: the limit on open files allows no descriptor above 2.
    int error = errno == EINVAL ? EMFILE : errno;
    // Nothing was written through fd: closing it loses nothing.
    close(fd);
    errno = error;
    return moved;
}

namespace {

// The descriptors the program opened itself: not inherited, whatever a
// descriptor name says.
int own_descriptors[2] = {-1, -1};

void remember_own(int fd)
{
    own_descriptors[own_descriptors[0] < 0 ? 0 : 1] = fd;
}

// Opens path with flags (and mode, if it creates the file) on a descriptor
// above 2. One of 0, 1 and 2 is free only when it was closed at the start,
// and it stays free: no message lands in a file, and no other spelling of a
// closed descriptor's name (/dev/./stdout, /proc/self/fd//1) finds anything
// there. Returns the descriptor, or -1 with errno set.
int open_high(const char *path, int flags, mode_t mode = 0)
{
    return move_above_standard(open(path, flags | O_CLOEXEC, mode));
}

// The descriptor that path names as an inherited one, or -1: /dev/stdin,
// /dev/stdout, /dev/stderr, /dev/fd/N and /proc/self/fd/N, as gawk has them,
// with N as the kernel spells it there: no leading zero (Linux has no
// /dev/fd/01, so that name stays a path that names nothing).
int named_descriptor(const char *path)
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
    if (digits == nullptr || *digits == '\0' || (digits[0] == '0' && digits[1] != '\0'))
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

// Checks that fd is an inherited descriptor, open when the program started
// (a closed 0, 1 or 2 is still free); returns 0, EBADF for one that is not,
// or the error that kept the check from being made.
int check_inherited(int fd)
{
    if (fd == own_descriptors[0] || fd == own_descriptors[1])
        return EBADF;
    return fcntl(fd, F_GETFL) == -1 ? errno : 0;
}

} // namespace

int main(int argc, char **argv)
{
    // A file-size limit makes a write fail with EFBIG, reported like any
    // other failed write, instead of killing the process without a word.
    // SIGPIPE keeps its default, as a filter's should.
    std::signal(SIGXFSZ, SIG_IGN);
    return tool_main(argc, argv);
}

int open_input(const char *path, int *fd)
{
    int named = named_descriptor(path);
    int opened = named;
    if (named >= 0) {
        int error = check_inherited(named);
        if (error != 0)
            return error;
    } else {
        opened = open_high(path, O_RDONLY | O_NOCTTY);
        if (opened < 0)
            return errno;
    }
    struct stat st;
    int error = fstat(opened, &st) != 0 ? errno : S_ISDIR(st.st_mode) ? EISDIR : 0;
    if (error != 0) {
        if (named < 0)
            close(opened);
        return error;
    }
    if (named < 0)
        remember_own(opened);
    *fd = opened;
    return 0;
}

int open_output(const char *path, int like, int *fd, bool *inherited, int *failed)
{
    if (failed != nullptr)
        *failed = -1;
    int named = named_descriptor(path);
    *inherited = named >= 0;
    if (named >= 0) {
        int error = check_inherited(named);
        if (error != 0)
            return error;
        *fd = named;
        return 0;
    }
    // A copy of a private file stays private: a new output takes the input's
    // read and write bits, and open applies the umask.
    struct stat st;
    if (fstat(like, &st) != 0) {
        if (failed != nullptr)
            *failed = like;
        return errno;
    }
    mode_t mode = S_ISREG(st.st_mode) ? st.st_mode & 0666 : 0666;
    int opened = open_high(path, O_WRONLY | O_CREAT | O_NOCTTY, mode);
    if (opened < 0)
        return errno;
    remember_own(opened);
    *fd = opened;
    return 0;
}

int same_file(int a, int b, bool *same, int *failed)
{
    struct stat sa;
    struct stat sb;
    int which = fstat(a, &sa) != 0 ? a : fstat(b, &sb) != 0 ? b : -1;
    if (which >= 0) {
        if (failed != nullptr)
            *failed = which;
        return errno;
    }
    // A socket's two directions are separate streams; a terminal or device
    // is not read back.
    bool kind = (S_ISREG(sa.st_mode) && S_ISREG(sb.st_mode)) ||
                (S_ISFIFO(sa.st_mode) && S_ISFIFO(sb.st_mode));
    *same = kind && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
    return 0;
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
    // The descriptor is gone even when close reports EINTR; retrying could
    // close another thread's file.
    return close(fd) == 0 || errno == EINTR ? 0 : errno;
}

int write_error_line(char *text, std::size_t n)
{
    text[n] = '\n';
    return write_all(STDERR_FILENO, text, n + 1);
}

int stdio_error(int error)
{
    return error;
}
