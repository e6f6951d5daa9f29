#include "tools/output/places.h"

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstring>

#include <dirent.h>
#include <pthread.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

const char *const kPartialDir = ".partial";
const char *const kPartialFile = ".partial-XXXXXX";
constexpr int kMaxLinks = 40; // as many links as the kernel follows in one path

// Staging names a signal handler may have to remove: fixed storage, no allocation, each slot
// published by `used` only once its name is complete.
constexpr int kSlots = 16;
constexpr size_t kSlotPath = 4096;
struct staging_slot {
    volatile sig_atomic_t used;
    bool dir;
    char path[kSlotPath];
};
staging_slot slots[kSlots];

int claim_slot(const std::string &path, bool dir) {
    if (path.size() >= kSlotPath) return -1;
    for (int i = 0; i < kSlots; ++i) {
        if (slots[i].used) continue;
        std::memcpy(slots[i].path, path.c_str(), path.size() + 1);
        slots[i].dir = dir;
        slots[i].used = 1;
        return i;
    }
    return -1;
}

void release_slot(int slot) {
    if (slot >= 0) slots[slot].used = 0;
}

// Removes the plain files of a folder and the folder, with system calls only, so that a
// signal handler may call it.
void remove_flat_dir_raw(const char *dir) {
    const int fd = open(dir, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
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

void remove_registered() {
    for (staging_slot &s : slots) {
        if (!s.used) continue;
        if (s.dir)
            remove_flat_dir_raw(s.path);
        else
            unlink(s.path);
    }
}

// Removes the plain files of a folder and the folder itself; false when it holds anything
// else (a subfolder), which is left alone.
bool remove_flat_dir(const std::string &dir) {
    DIR *d = opendir(dir.c_str());
    if (d == nullptr) return errno == ENOENT;
    bool ok = true;
    while (struct dirent *e = readdir(d)) {
        if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
        if (unlink((dir + "/" + e->d_name).c_str()) != 0) ok = false;
    }
    closedir(d);
    return rmdir(dir.c_str()) == 0 && ok;
}

std::string fault_line(const std::string &name, const std::string &what, int err) {
    return name + ": " + what + ": " + std::strerror(err);
}

std::string dir_of(const std::string &path) {
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return "";
    return path.substr(0, slash + 1);
}

volatile sig_atomic_t *stop_flag = nullptr;

extern "C" void on_stop_signal(int signo) {
    *stop_flag = signo;
}

extern "C" void on_fatal_signal(int signo) {
    const int saved = errno;
    remove_registered();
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

place_kind output_place_kind(const std::string &path, std::string *target) {
    // Whatever the links lead to, a stream (pipe, FIFO, device, socket) is written through
    // the name given. /dev/stdout is a link to the process's descriptor, whose own link text
    // ("pipe:[N]") names no place in the file system: only opening the path reaches it.
    struct stat end;
    if (stat(path.c_str(), &end) == 0 && !S_ISREG(end.st_mode) && !S_ISDIR(end.st_mode)) {
        *target = path;
        return place_kind::stream;
    }
    std::string at = path;
    for (int hop = 0; hop <= kMaxLinks; ++hop) {
        struct stat st;
        if (lstat(at.c_str(), &st) != 0) {
            *target = at;
            return place_kind::missing;
        }
        if (!S_ISLNK(st.st_mode)) {
            *target = at;
            if (S_ISREG(st.st_mode)) return place_kind::file;
            if (S_ISDIR(st.st_mode)) return place_kind::folder;
            return place_kind::stream;
        }
        char link[PATH_MAX];
        const ssize_t n = readlink(at.c_str(), link, sizeof link - 1);
        if (n < 0) break;
        link[n] = '\0';
        at = link[0] == '/' ? std::string(link) : dir_of(at) + link;
    }
    target->clear(); // a loop of links
    return place_kind::missing;
}

bool staged_outputs::add_dir(const std::string &final_path, std::string *staging,
                             std::string *error) {
    struct stat st;
    if (stat(final_path.c_str(), &st) == 0) {
        if (!S_ISDIR(st.st_mode)) {
            *error = final_path + ": exists and is not a folder";
            return false;
        }
        DIR *d = opendir(final_path.c_str());
        int n = 0;
        while (d != nullptr && readdir(d) != nullptr) ++n;
        if (d != nullptr) closedir(d);
        if (n > 2) {
            *error = final_path + ": exists and is not empty";
            return false;
        }
    }
    const std::string partial = final_path + kPartialDir;
    // Left over from a run that was killed without a chance to clean: ours to clear.
    if (!remove_flat_dir(partial)) {
        *error = partial + ": cannot clear it";
        return false;
    }
    const int slot = claim_slot(partial, true);
    if (slot < 0) {
        *error = final_path + ": name too long";
        return false;
    }
    if (mkdir(partial.c_str(), 0777) != 0) {
        const int err = errno;
        release_slot(slot);
        *error = fault_line(partial, "cannot create", err);
        return false;
    }
    dir_final_ = final_path;
    dir_staging_ = partial;
    entries_.push_back({partial, final_path, true, slot});
    *staging = partial;
    return true;
}

bool staged_outputs::add_file(const std::string &final_path, std::string *write_path,
                              std::string *error) {
    if (!dir_final_.empty() &&
        final_path.compare(0, dir_final_.size() + 1, dir_final_ + "/") == 0) {
        *write_path = dir_staging_ + final_path.substr(dir_final_.size());
        return true;
    }
    std::string target;
    const place_kind kind = output_place_kind(final_path, &target);
    if (target.empty()) {
        *error = fault_line(final_path, "cannot write", ELOOP);
        return false;
    }
    if (kind == place_kind::folder) {
        *error = final_path + ": is a directory; cannot write a file there";
        return false;
    }
    if (kind == place_kind::stream) {
        *write_path = target;
        return true;
    }
    std::string name = target + kPartialFile;
    const int slot = claim_slot(name, false); // reserved before the file exists
    if (slot < 0) {
        *error = final_path + ": name too long";
        return false;
    }
    std::vector<char> buf(name.begin(), name.end());
    buf.push_back('\0');
    // No signal between making the file and recording its name.
    sigset_t all, before;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, &before);
    const int fd = mkostemp(buf.data(), O_CLOEXEC);
    const int err = errno;
    if (fd >= 0) std::memcpy(slots[slot].path, buf.data(), buf.size()); // only the Xs changed
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    if (fd < 0) {
        release_slot(slot);
        *error = fault_line(final_path, "cannot write: cannot create it", err);
        return false;
    }
    // mkstemp makes the file private; the finished file is as readable as any new file.
    const mode_t mask = umask(0);
    umask(mask);
    fchmod(fd, 0666 & ~mask);
    close(fd);
    name.assign(buf.data());
    entries_.push_back({name, target, false, slot});
    *write_path = name;
    return true;
}

bool staged_outputs::commit(std::string *error) {
    // Files first, the folder last: whatever is visible under its final name is complete.
    for (int pass = 0; pass < 2; ++pass)
        for (const entry &e : entries_) {
            if (e.dir != (pass == 1)) continue;
            if (e.dir) rmdir(e.final_path.c_str()); // an empty folder of that name gives way
            if (rename(e.staging.c_str(), e.final_path.c_str()) != 0) {
                *error = fault_line(e.final_path, "cannot rename " + e.staging + " to it", errno);
                return false;
            }
        }
    for (const entry &e : entries_) release_slot(e.slot);
    entries_.clear();
    dir_final_.clear();
    dir_staging_.clear();
    return true;
}

void staged_outputs::abandon() {
    for (const entry &e : entries_) {
        if (e.dir)
            remove_flat_dir(e.staging);
        else
            unlink(e.staging.c_str());
        release_slot(e.slot);
    }
    entries_.clear();
    dir_final_.clear();
    dir_staging_.clear();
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
