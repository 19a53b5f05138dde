// Replacing a file on POSIX systems: the file and its replacement are
// reached through a descriptor of their folder, opened once, so that every
// step names the same folder; the file's kind, links and mode are read with
// fstat on the descriptor it is read through.
#include "os/replace.h"

#include "os/high_descriptor.h"
#include "os/temp_name.h"

#include <cerrno>
#include <csignal>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The longest single argument Linux passes, and its terminating NUL.
constexpr std::size_t PATH_ROOM = 128 * 1024 + 1;

// The replacement's name and its NUL.
constexpr std::size_t TEMP_NAME_ROOM = TEMP_NAME_LENGTH + 1;

// Names tried before giving up: each collides only with a file made since.
constexpr int TEMP_TRIES = 100;

struct replacing {
    int folder = -1;
    char folder_path[PATH_ROOM]; // the folder as typed, "." for none
    char name[PATH_ROOM];        // the file's name in it
    char temp[TEMP_NAME_ROOM];   // the replacement's name in it
    char temp_path[PATH_ROOM + TEMP_NAME_ROOM];
    struct stat old; // the file, as fstat saw it on open
} current;

// Set while the replacement exists under its own name, for the signal
// handler: an interrupt or termination removes it before the signal ends
// the program.
volatile std::sig_atomic_t temp_exists = 0;

void remove_and_end(int sig)
{
    int saved = errno;
    if (temp_exists != 0)
        unlinkat(current.folder, current.temp, 0);
    errno = saved;
    // SA_RESETHAND has made the signal's action the default again; blocked
    // while this runs, it ends the program once this returns.
    raise(sig);
}

// Catches the signals a user or a system sends to stop a program, except
// where the program was started with them ignored (nohup).
void catch_stop_signals()
{
    static bool caught = false;
    if (caught)
        return;
    caught = true;
    const int signals[] = {SIGHUP, SIGINT, SIGQUIT, SIGTERM};
    for (int sig : signals) {
        struct sigaction old = {};
        if (sigaction(sig, nullptr, &old) != 0 || old.sa_handler == SIG_IGN)
            continue;
        struct sigaction action = {};
        action.sa_handler = remove_and_end;
        action.sa_flags = SA_RESETHAND;
        sigemptyset(&action.sa_mask);
        sigaction(sig, &action, nullptr);
    }
}

// Splits path into current.folder_path and current.name; a path that ends
// in "/" (or is one) names its folder itself, as ".".
int split_path(const char *path)
{
    std::size_t n = std::strlen(path);
    if (n >= PATH_ROOM)
        return ENAMETOOLONG;
    const char *slash = std::strrchr(path, '/');
    if (slash == nullptr) {
        std::memcpy(current.folder_path, ".", 2);
        std::memcpy(current.name, path, n + 1);
        return 0;
    }
    std::size_t folder_length = static_cast<std::size_t>(slash - path) + 1;
    std::memcpy(current.folder_path, path, folder_length);
    current.folder_path[folder_length] = '\0';
    const char *name = slash + 1;
    if (*name == '\0')
        name = ".";
    std::memcpy(current.name, name, std::strlen(name) + 1);
    return 0;
}

replace_refusal kind_refused(mode_t mode)
{
    if (S_ISREG(mode))
        return replace_refusal::none;
    if (S_ISDIR(mode))
        return replace_refusal::folder;
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return replace_refusal::device;
    if (S_ISFIFO(mode))
        return replace_refusal::fifo;
    if (S_ISSOCK(mode))
        return replace_refusal::socket;
    return replace_refusal::other;
}

// A name for the replacement that no file had a moment ago: the process,
// the clock and a count mixed, so that runs side by side differ.
void next_temp_name()
{
    static unsigned long long count = 0;
    struct timespec now = {};
    clock_gettime(CLOCK_REALTIME, &now);
    write_temp_name(static_cast<unsigned long long>(getpid()) * 0x9e3779b97f4a7c15ull ^
                        static_cast<unsigned long long>(now.tv_nsec) ^
                        static_cast<unsigned long long>(now.tv_sec) << 30 ^ ++count << 52,
                    current.temp);
}

void close_folder()
{
    if (current.folder >= 0)
        close(current.folder);
    current.folder = -1;
}

// Removes the replacement; returns the error that kept it, or 0.
int remove_temp()
{
    int error = unlinkat(current.folder, current.temp, 0) == 0 ? 0 : errno;
    temp_exists = 0;
    return error;
}

// 0, or errno after a call that returned -1.
int error_of(int result)
{
    return result == 0 ? 0 : errno;
}

} // namespace

int replace_open(const char *path, int *fd, replace_refusal *refused, unsigned long *links)
{
    *refused = replace_refusal::none;
    int error = split_path(path);
    if (error != 0)
        return error;
    current.folder = move_above_standard(
        open(current.folder_path, O_RDONLY | O_DIRECTORY | O_NOCTTY | O_CLOEXEC));
    if (current.folder < 0)
        return errno;
    // Non-blocking, so that a FIFO opens at once and is refused; a regular
    // file's reads do not heed it.
    int opened = move_above_standard(openat(
        current.folder, current.name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (opened < 0) {
        error = errno;
        // The open has failed; the lookup only picks its words. Linux says
        // ELOOP for a symbolic link under O_NOFOLLOW, FreeBSD EMLINK.
        struct stat link;
        if ((error == ELOOP || error == EMLINK) &&
            fstatat(current.folder, current.name, &link, AT_SYMLINK_NOFOLLOW) == 0 &&
            S_ISLNK(link.st_mode)) {
            *refused = replace_refusal::symbolic_link;
            error = 0;
        }
        close_folder();
        return error;
    }
    struct stat &st = current.old;
    error = fstat(opened, &st) != 0 ? errno : 0;
    if (error == 0) {
        *refused = kind_refused(st.st_mode);
        if (*refused == replace_refusal::none && st.st_nlink > 1) {
            *refused = replace_refusal::hard_links;
            *links = static_cast<unsigned long>(st.st_nlink);
        } else if (*refused == replace_refusal::none && (st.st_mode & 0222) == 0) {
            *refused = replace_refusal::read_only;
        }
    }
    if (error != 0 || *refused != replace_refusal::none) {
        close(opened);
        close_folder();
        return error;
    }
    *fd = opened;
    return 0;
}

int replace_rewind(int fd)
{
    return lseek(fd, 0, SEEK_SET) == 0 ? 0 : errno;
}

int replace_create(int *out)
{
    catch_stop_signals();
    for (int i = 0; i < TEMP_TRIES; i++) {
        next_temp_name();
        // Private until it is complete: replace_commit gives it the file's
        // mode last.
        int fd = move_above_standard(
            openat(current.folder, current.temp,
                   O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0600));
        if (fd >= 0) {
            temp_exists = 1;
            *out = fd;
            return 0;
        }
        if (errno != EEXIST)
            return errno;
    }
    return EEXIST;
}

const char *replace_temp_path()
{
    std::size_t n = std::strlen(current.folder_path);
    std::size_t at = 0;
    if (std::strcmp(current.folder_path, ".") != 0) {
        std::memcpy(current.temp_path, current.folder_path, n);
        at = n;
    }
    std::memcpy(current.temp_path + at, current.temp, std::strlen(current.temp) + 1);
    return current.temp_path;
}

int replace_commit(int in, int out, replace_step *step, int *kept)
{
    *kept = 0;
    const struct stat &old = current.old;
    struct stat made;
    int error = 0;
    // The owner first: chown clears the set-user-ID and set-group-ID bits,
    // which the mode then sets again. A file that cannot keep its owner and
    // group is not handed to another.
    *step = replace_step::owner;
    if (fstat(out, &made) != 0)
        error = errno;
    else if (made.st_uid != old.st_uid || made.st_gid != old.st_gid)
        error = error_of(fchown(out, old.st_uid, old.st_gid));
    if (error == 0) {
        *step = replace_step::mode;
        error = error_of(fchmod(out, old.st_mode & 07777));
    }
    if (error == 0) {
        *step = replace_step::flush;
        error = error_of(fsync(out));
    }
    // The descriptor is gone even when close reports EINTR.
    int closed = close(out) == 0 || errno == EINTR ? 0 : errno;
    if (error == 0 && closed != 0) {
        *step = replace_step::close;
        error = closed;
    }
    close(in);
    if (error == 0) {
        *step = replace_step::rename;
        error = error_of(renameat(current.folder, current.temp, current.folder, current.name));
        if (error == 0)
            temp_exists = 0;
    }
    if (error != 0) {
        *kept = remove_temp();
        close_folder();
        return error;
    }
    // The rename is on the disk once the folder is. EINVAL: a file system
    // that has no such flush.
    *step = replace_step::folder;
    error = fsync(current.folder) == 0 || errno == EINVAL ? 0 : errno;
    close_folder();
    return error;
}

int replace_abandon(int in, int out)
{
    close(in);
    int kept = 0;
    if (out >= 0) {
        close(out);
        kept = remove_temp();
    }
    close_folder();
    return kept;
}
