// The output layer's calls on POSIX systems: staging files made with mkstemp under blocked
// signals, removed with system calls only (a signal handler may need to), renamed into place
// with RENAME_NOREPLACE where nothing was, and the signal handlers that clean up.
#include "tools/output/staging_system.h"

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

const char kPathSeparators[] = "/";

namespace {

// Removes the plain files of a folder this run made and the folder, with system calls only,
// so that a signal handler may call it.
void remove_flat_dir_raw(const char *dir) {
    const int fd = open(dir, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd >= 0) {
        alignas(8) char buf[4096];
        for (;;) {
            const long n = syscall(SYS_getdents64, fd, buf, sizeof buf);
            if (n <= 0) break;
            for (long at = 0; at < n;) {
                // struct linux_dirent64: ino (8), off (8), reclen (2), type (1), name.
                uint16_t reclen;
                std::memcpy(&reclen, buf + at + 16, sizeof reclen);
                const char *name = buf + at + 19;
                if (std::strcmp(name, ".") != 0 && std::strcmp(name, "..") != 0)
                    unlinkat(fd, name, 0);
                at += reclen;
            }
        }
        close(fd);
    }
    rmdir(dir);
}

volatile sig_atomic_t *stop_flag = nullptr;

extern "C" void on_stop_signal(int signo) {
    *stop_flag = signo;
}

extern "C" void on_fatal_signal(int signo) {
    const int saved = errno;
    remove_registered_staging();
    struct sigaction sa;
    std::memset(&sa, 0, sizeof sa);
    sa.sa_handler = SIG_DFL;
    sigemptyset(&sa.sa_mask);
    sigaction(signo, &sa, nullptr);
    raise(signo); // delivered with the default action once this handler returns
    errno = saved;
}

// Installs `handler` for `signo` when nobody changed its disposition yet.
void take_default(int signo, void (*handler)(int)) {
    struct sigaction old;
    if (sigaction(signo, nullptr, &old) != 0) return;
    if ((old.sa_flags & SA_SIGINFO) != 0 || old.sa_handler != SIG_DFL) return;
    struct sigaction sa;
    std::memset(&sa, 0, sizeof sa);
    sa.sa_handler = handler;
    sigemptyset(&sa.sa_mask);
    sigaction(signo, &sa, nullptr);
}

} // namespace

void remove_staged(const char *path, bool dir) {
    if (dir)
        remove_flat_dir_raw(path);
    else
        unlink(path);
}

size_t longest_file_name(const std::string &dir) {
    const long longest = pathconf(dir.empty() ? "." : dir.c_str(), _PC_NAME_MAX);
    return static_cast<size_t>(longest > 0 ? longest : NAME_MAX);
}

bool create_staging(staging_slot *s, const output_place &replaced) {
    // No signal between making it and recording its name.
    sigset_t all, before;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, &before);
    const int fd = s->dir ? (mkdtemp(s->path) != nullptr ? 0 : -1) : mkostemp(s->path, O_CLOEXEC);
    const int err = errno;
    if (fd >= 0) s->used = 1;
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    if (fd < 0) {
        errno = err;
        return false;
    }
    const mode_t mask = umask(0);
    umask(mask);
    // mkstemp makes the file private: it gets the mode of a new file, or the one it replaces.
    const mode_t mode = replaced.exists ? replaced.mode & 0777 : (s->dir ? 0777 : 0666) & ~mask;
    if (s->dir) {
        if (replaced.exists && geteuid() == 0)
            (void)!chown(s->path, replaced.uid, replaced.gid);
        chmod(s->path, mode);
        return true;
    }
    // Allowed to root, or within our groups.
    if (replaced.exists) (void)!fchown(fd, replaced.uid, replaced.gid);
    fchmod(fd, mode);
    close(fd);
    return true;
}

bool input_identity(const std::string &path, output_place *place) {
    // Known by its device and inode; its absolute name only where one fits in PATH_MAX
    // (a working folder deeper than that has none, and the inode still tells the file).
    struct stat st;
    if (stat(path.c_str(), &st) != 0) return false;
    place->exists = true;
    place->dev = st.st_dev;
    place->ino = st.st_ino;
    char real[PATH_MAX];
    if (realpath(path.c_str(), real) != nullptr) place->where = real;
    return true;
}

bool standard_output_place(output_place *place, std::string *error) {
    std::string why;
    if (!output_place_resolve("/dev/fd/1", place, &why) || place->descriptor != STDOUT_FILENO) {
        *error = "-: cannot write: " + std::string(std::strerror(EBADF));
        return false;
    }
    return true;
}

int open_stream(const std::string &target) {
    return open(target.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
}

bool is_terminal(int fd) {
    return isatty(fd) != 0;
}

bool writable(const output_place &place) {
    return (place.mode & 0222) != 0 && access(place.target.c_str(), W_OK) == 0;
}

namespace {

// The file attribute flags (chattr) of `path`; 0 when they cannot be read.
long attribute_flags(const std::string &path) {
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return 0;
    long flags = 0;
    if (ioctl(fd, FS_IOC_GETFLAGS, &flags) != 0) flags = 0;
    close(fd);
    return flags;
}

} // namespace

std::string rename_refusal(const output_place &place, bool dir) {
    const size_t slash = place.target.find_last_of('/');
    const std::string folder = slash == std::string::npos ? "."
                               : slash == 0               ? "/"
                                                          : place.target.substr(0, slash);
    struct stat fs;
    if (stat(folder.c_str(), &fs) != 0) return ""; // said elsewhere
    const long folder_flags = attribute_flags(folder);
    if ((folder_flags & (FS_APPEND_FL | FS_IMMUTABLE_FL)) != 0)
        return "its folder is marked append-only or immutable (chattr); nothing can be renamed "
               "into it";
    if (!place.exists) return "";
    const long flags = attribute_flags(place.target);
    if ((flags & FS_IMMUTABLE_FL) != 0)
        return "is marked immutable (chattr +i); refusing to replace it";
    if ((flags & FS_APPEND_FL) != 0)
        return "is marked append-only (chattr +a); refusing to replace it";
    if (place.dev != fs.st_dev)
        return dir ? "is a mount point, which cannot be replaced; give a new folder inside it"
                   : "is a mount point, which cannot be replaced";
    const uid_t me = geteuid();
    if ((fs.st_mode & S_ISVTX) != 0 && me != 0 && place.uid != me && fs.st_uid != me)
        return "belongs to another user in a sticky folder (like /tmp); refusing to replace it";
    return "";
}

bool same_as_standard_error(int fd) {
    struct stat a, b;
    return fstat(fd, &a) == 0 && fstat(STDERR_FILENO, &b) == 0 && a.st_dev == b.st_dev &&
           a.st_ino == b.st_ino && !S_ISCHR(a.st_mode);
}

bool place_unchanged(const output_place &place) {
    struct stat now;
    const bool there = lstat(place.target.c_str(), &now) == 0;
    return place.exists == there &&
           (!there || (now.st_dev == place.dev && now.st_ino == place.ino));
}

int move_into_place(const std::string &staging, const output_place &place, bool) {
    const int rc = place.exists ? rename(staging.c_str(), place.target.c_str())
                                : renameat2(AT_FDCWD, staging.c_str(), AT_FDCWD,
                                            place.target.c_str(), RENAME_NOREPLACE);
    if (rc == 0) return 0;
    const int err = errno;
    // A file system without RENAME_NOREPLACE: the place was checked just before.
    if ((err == EINVAL || err == ENOSYS) && rename(staging.c_str(), place.target.c_str()) == 0)
        return 0;
    return err;
}

void output_signals_install(volatile sig_atomic_t *stop) {
    stop_flag = stop;
    static const int kAsynchronous[] = {
        SIGHUP,    SIGINT,    SIGQUIT, SIGALRM, SIGTERM, SIGUSR1,
        SIGUSR2,   SIGVTALRM, SIGPROF, SIGXCPU, SIGIO,
#ifdef SIGPWR
        SIGPWR,
#endif
#ifdef SIGSTKFLT
        SIGSTKFLT,
#endif
    };
    static const int kFaults[] = {SIGILL, SIGTRAP, SIGABRT, SIGBUS, SIGFPE, SIGSEGV, SIGSYS};
    for (int s : kAsynchronous) take_default(s, stop != nullptr ? on_stop_signal : on_fatal_signal);
    for (int s = SIGRTMIN; s <= SIGRTMAX; ++s)
        take_default(s, stop != nullptr ? on_stop_signal : on_fatal_signal);
    for (int s : kFaults) take_default(s, on_fatal_signal);
    signal(SIGPIPE, SIG_IGN);
    signal(SIGXFSZ, SIG_IGN);
}

void output_console_utf8() {} // terminals take the locale's encoding as it is
