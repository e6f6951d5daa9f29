// Staging names of this run's own, checked places, commit and abandon, and the signal
// handlers that remove what a run staged.
#include "tools/output/places.h"

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

const char kStagingSuffix[] = ".partial-XXXXXX";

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

void release_slot(int slot) {
    if (slot >= 0) slots[slot].used = 0;
}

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

void remove_staged(const char *path, bool dir) {
    if (dir)
        remove_flat_dir_raw(path);
    else
        unlink(path);
}

void remove_registered() {
    for (staging_slot &s : slots)
        if (s.used) remove_staged(s.path, s.dir);
}

std::string fault_line(const std::string &name, const std::string &what, int err) {
    return name + ": " + what + ": " + std::strerror(err);
}

// ".NAME.partial-XXXXXX" beside `target`, NAME cut (never inside a UTF-8 character) so that
// the whole fits the longest file name of that folder.
std::string staging_pattern(const std::string &target) {
    const size_t slash = target.find_last_of('/');
    const std::string dir = slash == std::string::npos ? "" : target.substr(0, slash + 1);
    const std::string name = target.substr(dir.size());
    const long longest = pathconf(dir.empty() ? "." : dir.c_str(), _PC_NAME_MAX);
    const size_t fits = static_cast<size_t>(longest > 0 ? longest : NAME_MAX);
    const size_t room = fits - 1 - (sizeof kStagingSuffix - 1);
    size_t keep = name.size() < room ? name.size() : room;
    while (keep > 0 && keep < name.size() && (name[keep] & 0xC0) == 0x80) --keep;
    return dir + "." + name.substr(0, keep) + kStagingSuffix;
}

// Makes a new file or folder from a mkstemp pattern, registered for the signal handlers
// before it exists. The file's descriptor in *fd. False with errno set.
bool make_staging(std::string *name, bool dir, int *slot, int *fd) {
    *slot = -1;
    if (name->size() >= kSlotPath) {
        errno = ENAMETOOLONG;
        return false;
    }
    for (int i = 0; i < kSlots && *slot < 0; ++i)
        if (!slots[i].used) *slot = i;
    if (*slot < 0) {
        errno = EMFILE;
        return false;
    }
    staging_slot &s = slots[*slot];
    std::memcpy(s.path, name->c_str(), name->size() + 1);
    s.dir = dir;
    // No signal between making it and recording its name.
    sigset_t all, before;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, &before);
    *fd = dir ? (mkdtemp(s.path) != nullptr ? 0 : -1) : mkostemp(s.path, O_CLOEXEC);
    const int err = errno;
    if (*fd >= 0) s.used = 1;
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    if (*fd < 0) {
        *slot = -1;
        errno = err;
        return false;
    }
    name->assign(s.path);
    return true;
}

bool same_place(const output_place &a, const output_place &b) {
    if (a.exists && b.exists) return a.dev == b.dev && a.ino == b.ino;
    return !a.where.empty() && a.where == b.where;
}

bool folder_is_empty(const std::string &path) {
    DIR *d = opendir(path.c_str());
    if (d == nullptr) return false;
    int n = 0;
    while (readdir(d) != nullptr) ++n;
    closedir(d);
    return n <= 2;
}

// Binary data on a terminal is refused as "-" always was.
bool refuse_terminal(int fd, const std::string &shown, const char *binary, std::string *error) {
    if (binary == nullptr || !isatty(fd)) return false;
    *error = shown + ": " + (shown == "-" ? "standard output is a terminal" : "is a terminal") +
             "; refusing to write " + binary + " there";
    return true;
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

void staged_outputs::add_input(const std::string &path) {
    identity in{path, {}};
    struct stat st;
    char real[PATH_MAX];
    if (stat(path.c_str(), &st) != 0 || realpath(path.c_str(), real) == nullptr) return;
    in.place.exists = true;
    in.place.dev = st.st_dev;
    in.place.ino = st.st_ino;
    in.place.where = real;
    inputs_.push_back(in);
}

// One line when `id` is the same file as an input or another output.
bool staged_outputs::check(const identity &id, std::string *error) const {
    for (const identity &in : inputs_)
        if (same_place(in.place, id.place)) {
            *error = id.shown + ": is the input " + in.shown + "; refusing to write over it";
            return false;
        }
    for (const entry &e : entries_) {
        const bool both_null = e.id.place.null_device && id.place.null_device;
        if (!both_null && same_place(e.id.place, id.place)) {
            *error = id.shown + ": is also the output " + e.id.shown +
                     "; two outputs cannot share one file";
            return false;
        }
    }
    return true;
}

// An output inside the staged folder is written into it; false with *error set when it
// falls inside but cannot go there, or when the folder is not its folder (error empty).
bool staged_outputs::inside_folder(const identity &id, std::string *write_path,
                                   std::string *error) {
    error->clear();
    if (folder_ < 0) return false;
    const entry &f = entries_[static_cast<size_t>(folder_)];
    const std::string &base = f.id.place.where;
    if (id.place.where.compare(0, base.size() + 1, base + "/") != 0) return false;
    const std::string name = id.place.where.substr(base.size() + 1);
    if (name.find('/') != std::string::npos)
        *error = id.shown + ": cannot write: cannot create it: " + std::strerror(ENOENT);
    else if (reserved_ != nullptr && reserved_(name))
        *error = id.shown + ": is where " + f.id.shown + " gets one of its own files";
    if (!error->empty()) return false;
    *write_path = f.staging + "/" + name;
    return true;
}

// A stream: one of our descriptors as it is, or a device or FIFO opened where it is.
bool staged_outputs::open_stream(entry *e, const char *binary, std::string *write_path,
                                 std::string *error) {
    int fd = e->id.place.descriptor;
    if (fd < 0) {
        fd = open(e->id.place.target.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
        if (fd < 0) {
            *error = fault_line(e->id.shown, "cannot write", errno);
            return false;
        }
        e->own_fd = fd;
    }
    if (refuse_terminal(fd, e->id.shown, binary, error)) {
        if (e->own_fd >= 0) close(e->own_fd);
        return false;
    }
    *write_path = "/dev/fd/" + std::to_string(fd);
    return true;
}

// A new staging file or folder beside the target; a replaced file's mode and owner carry over.
bool staged_outputs::stage(entry *e, std::string *error) {
    const output_place &p = e->id.place;
    e->staging = staging_pattern(p.target);
    int fd = -1;
    if (!make_staging(&e->staging, e->dir, &e->slot, &fd)) {
        *error = fault_line(e->id.shown, "cannot write: cannot create it", errno);
        return false;
    }
    const mode_t mask = umask(0);
    umask(mask);
    // mkstemp makes the file private: it gets the mode of a new file, or the one it replaces.
    const mode_t mode = p.exists ? p.mode & 0777 : (e->dir ? 0777 : 0666) & ~mask;
    if (e->dir) {
        if (p.exists && geteuid() == 0) (void)!chown(e->staging.c_str(), p.uid, p.gid);
        chmod(e->staging.c_str(), mode);
        return true;
    }
    if (p.exists) (void)!fchown(fd, p.uid, p.gid); // allowed to root, or within our groups
    fchmod(fd, mode);
    close(fd);
    return true;
}

bool staged_outputs::add_dir(const std::string &final_path, reserved_name_fn reserved,
                             std::string *staging, std::string *error) {
    entry e;
    e.id.shown = final_path;
    e.dir = true;
    if (!output_place_resolve(final_path, &e.id.place, error) || !check(e.id, error))
        return false;
    const output_place &p = e.id.place;
    if (p.exists && p.kind != place_kind::folder) {
        *error = final_path + ": exists and is not a folder";
        return false;
    }
    if (p.exists && !folder_is_empty(p.target)) {
        *error = final_path + ": exists and is not empty";
        return false;
    }
    if (!stage(&e, error)) return false;
    *staging = e.staging;
    folder_ = static_cast<int>(entries_.size());
    reserved_ = reserved;
    entries_.push_back(e);
    return true;
}

bool staged_outputs::add_file(const std::string &final_path, std::string *write_path,
                              std::string *error, const char *binary) {
    entry e;
    e.id.shown = final_path;
    if (!output_place_resolve(final_path, &e.id.place, error) || !check(e.id, error))
        return false;
    const output_place &p = e.id.place;
    if (inside_folder(e.id, write_path, error)) {
        entries_.push_back(e); // published with the folder, and compared with what follows
        return true;
    }
    if (!error->empty()) return false;
    if (p.kind == place_kind::folder) {
        *error = final_path + ": is a directory; cannot write a file there";
        return false;
    }
    if (!final_path.empty() && final_path.back() == '/') {
        *error = final_path + ": names a folder (it ends in /); cannot write a file there";
        return false;
    }
    if (p.kind == place_kind::stream) {
        if (!open_stream(&e, binary, write_path, error)) return false;
        entries_.push_back(e);
        return true;
    }
    if (p.folder_missing) {
        *error = fault_line(final_path, "cannot write: cannot create it", ENOENT);
        return false;
    }
    if (p.exists && ((p.mode & 0222) == 0 || access(p.target.c_str(), W_OK) != 0)) {
        *error = final_path + ": is read-only; refusing to replace it";
        return false;
    }
    if (!stage(&e, error)) return false;
    *write_path = e.staging;
    entries_.push_back(e);
    return true;
}

bool staged_outputs::add_standard_output(std::string *write_path, std::string *error,
                                         const char *binary) {
    entry e;
    e.id.shown = "-";
    std::string why;
    if (!output_place_resolve("/dev/fd/1", &e.id.place, &why) ||
        e.id.place.descriptor != STDOUT_FILENO) {
        *error = "-: cannot write: " + std::string(std::strerror(EBADF));
        return false;
    }
    if (!check(e.id, error) || !open_stream(&e, binary, write_path, error)) return false;
    entries_.push_back(e);
    return true;
}

// Renames one staging name into place, unless something else took or replaced the place
// since the run looked at it.
bool staged_outputs::publish(const entry &e, std::string *error) {
    const output_place &p = e.id.place;
    struct stat now;
    const bool there = lstat(p.target.c_str(), &now) == 0;
    if (p.exists != there || (there && (now.st_dev != p.dev || now.st_ino != p.ino))) {
        *error = e.id.shown + ": something else was put there during the run; it was left alone";
        return false;
    }
    const int rc = p.exists ? rename(e.staging.c_str(), p.target.c_str())
                            : renameat2(AT_FDCWD, e.staging.c_str(), AT_FDCWD,
                                        p.target.c_str(), RENAME_NOREPLACE);
    if (rc == 0) return true;
    const int err = errno;
    if (err == EEXIST || err == ENOTEMPTY) {
        *error = e.id.shown + ": something else was put there during the run; it was left alone";
        return false;
    }
    // A file system without RENAME_NOREPLACE: the place was checked just above.
    if ((err == EINVAL || err == ENOSYS) && rename(e.staging.c_str(), p.target.c_str()) == 0)
        return true;
    *error = fault_line(e.id.shown, "cannot rename " + e.staging + " to it", err);
    return false;
}

bool staged_outputs::commit(std::string *error) {
    // Files first, the folder last: whatever is visible under its final name is complete.
    for (int pass = 0; pass < 2; ++pass)
        for (entry &e : entries_) {
            if (e.staging.empty() || e.dir != (pass == 1)) continue;
            if (!publish(e, error)) return false;
            release_slot(e.slot);
            e.slot = -1;
            e.staging.clear();
        }
    abandon(); // closes the streams; nothing is left to remove
    return true;
}

void staged_outputs::abandon() {
    for (entry &e : entries_) {
        if (!e.staging.empty()) remove_staged(e.staging.c_str(), e.dir);
        release_slot(e.slot);
        if (e.own_fd >= 0) close(e.own_fd);
    }
    entries_.clear();
    folder_ = -1;
    reserved_ = nullptr;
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
