// The output places on Windows: what tools/output/places.h promises, with the calls Windows
// has. A file is staged beside its place and moved over it when complete (MoveFileEx, which
// unlike rename replaces an existing file); a device such as NUL or CON is written in place;
// a folder is made as FINAL.partial and moved as a whole. Windows programs rarely meet
// symbolic links, and the file system follows them when a file is opened, so a path is taken
// as the place it names.
#include "tools/output/places.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <vector>

#include <direct.h>
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>

namespace {

const char *const kPartialDir = ".partial";
const char *const kPartialFile = ".partial-XXXXXX";

// Staging names that a fatal signal removes: fixed storage, each slot published by `used`
// only once its name is complete.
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

// Removes the plain files of a folder and the folder; false when something stays.
bool remove_flat_dir(const std::string &dir) {
    WIN32_FIND_DATAA found;
    const HANDLE h = FindFirstFileA((dir + "\\*").c_str(), &found);
    if (h == INVALID_HANDLE_VALUE)
        return GetFileAttributesA(dir.c_str()) == INVALID_FILE_ATTRIBUTES;
    bool ok = true;
    do {
        if (std::strcmp(found.cFileName, ".") == 0 || std::strcmp(found.cFileName, "..") == 0)
            continue;
        if (!DeleteFileA((dir + "\\" + found.cFileName).c_str())) ok = false;
    } while (FindNextFileA(h, &found));
    FindClose(h);
    return RemoveDirectoryA(dir.c_str()) && ok;
}

bool folder_is_empty(const std::string &dir) {
    WIN32_FIND_DATAA found;
    const HANDLE h = FindFirstFileA((dir + "\\*").c_str(), &found);
    if (h == INVALID_HANDLE_VALUE) return true;
    int n = 0;
    do ++n;
    while (FindNextFileA(h, &found));
    FindClose(h);
    return n <= 2; // "." and ".."
}

void remove_registered() {
    for (staging_slot &s : slots) {
        if (!s.used) continue;
        if (s.dir)
            remove_flat_dir(s.path);
        else
            DeleteFileA(s.path);
    }
}

std::string fault_line(const std::string &name, const std::string &what, int err) {
    return name + ": " + what + ": " + std::strerror(err);
}

volatile sig_atomic_t *stop_flag = nullptr;

extern "C" void on_stop_signal(int signo) {
    *stop_flag = signo;
    std::signal(signo, on_stop_signal); // the C runtime resets the handler on delivery
}

extern "C" void on_fatal_signal(int signo) {
    remove_registered();
    std::signal(signo, SIG_DFL);
    std::raise(signo);
}

} // namespace

place_kind output_place_kind(const std::string &path, std::string *target) {
    *target = path;
    struct _stat64 st;
    if (_stat64(path.c_str(), &st) != 0) return place_kind::missing;
    if (st.st_mode & _S_IFDIR) return place_kind::folder;
    if (st.st_mode & _S_IFREG) return place_kind::file;
    return place_kind::stream;
}

bool staged_outputs::add_dir(const std::string &final_path, std::string *staging,
                             std::string *error) {
    const DWORD attributes = GetFileAttributesA(final_path.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES) {
        if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
            *error = final_path + ": exists and is not a folder";
            return false;
        }
        if (!folder_is_empty(final_path)) {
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
    if (_mkdir(partial.c_str()) != 0) {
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
    if (!dir_final_.empty() && final_path.size() > dir_final_.size() &&
        final_path.compare(0, dir_final_.size(), dir_final_) == 0 &&
        (final_path[dir_final_.size()] == '/' || final_path[dir_final_.size()] == '\\')) {
        *write_path = dir_staging_ + final_path.substr(dir_final_.size());
        return true;
    }
    std::string target;
    const place_kind kind = output_place_kind(final_path, &target);
    if (kind == place_kind::folder) {
        *error = final_path + ": is a directory; cannot write a file there";
        return false;
    }
    if (kind == place_kind::stream) {
        *write_path = target;
        return true;
    }
    const std::string pattern = target + kPartialFile;
    const int slot = claim_slot(pattern, false); // reserved before the file exists
    if (slot < 0) {
        *error = final_path + ": name too long";
        return false;
    }
    // A fresh name that nobody else took: made and opened exclusively.
    int fd = -1, err = 0;
    std::string name;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        std::vector<char> buf(pattern.begin(), pattern.end());
        buf.push_back('\0');
        if (_mktemp_s(buf.data(), buf.size()) != 0) break;
        std::memcpy(slots[slot].path, buf.data(), buf.size()); // only the Xs changed
        fd = _open(buf.data(), _O_CREAT | _O_EXCL | _O_WRONLY | _O_BINARY, _S_IREAD | _S_IWRITE);
        err = errno;
        name.assign(buf.data());
    }
    if (fd < 0) {
        release_slot(slot);
        *error = fault_line(final_path, "cannot write: cannot create it", err);
        return false;
    }
    _close(fd);
    entries_.push_back({name, target, false, slot});
    *write_path = name;
    return true;
}

bool staged_outputs::commit(std::string *error) {
    // Files first, the folder last: whatever is visible under its final name is complete.
    for (int pass = 0; pass < 2; ++pass)
        for (const entry &e : entries_) {
            if (e.dir != (pass == 1)) continue;
            if (e.dir) RemoveDirectoryA(e.final_path.c_str()); // an empty folder gives way
            const DWORD flags = e.dir ? 0 : MOVEFILE_REPLACE_EXISTING;
            if (!MoveFileExA(e.staging.c_str(), e.final_path.c_str(), flags)) {
                *error = fault_line(e.final_path, "cannot rename " + e.staging + " to it", EACCES);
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
            DeleteFileA(e.staging.c_str());
        release_slot(e.slot);
    }
    entries_.clear();
    dir_final_.clear();
    dir_staging_.clear();
}

void output_signals_install(volatile sig_atomic_t *stop) {
    // Ctrl-C and Ctrl-Break reach the C runtime as SIGINT and SIGBREAK; the faults it knows
    // remove the staging files before they end the program.
    stop_flag = stop;
    for (int s : {SIGINT, SIGBREAK, SIGTERM})
        std::signal(s, stop != nullptr ? on_stop_signal : on_fatal_signal);
    for (int s : {SIGILL, SIGABRT, SIGFPE, SIGSEGV}) std::signal(s, on_fatal_signal);
}
