// The output layer's calls on Windows: staging files made exclusively under a fresh name,
// moved over their place with MoveFileEx (which, unlike rename, replaces an existing file, and
// without MOVEFILE_REPLACE_EXISTING never does), removed by name, and the handlers of the few
// signals the C runtime knows (Ctrl-C and Ctrl-Break, the faults).
#include "tools/output/staging_system.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <direct.h>
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>

const char kPathSeparators[] = "/\\";

namespace {

// Removes the plain files of a folder this run made and the folder.
void remove_flat_dir(const char *dir) {
    WIN32_FIND_DATAA found;
    const std::string base(dir);
    const HANDLE h = FindFirstFileA((base + "\\*").c_str(), &found);
    if (h != INVALID_HANDLE_VALUE) {
        do {
            if (std::strcmp(found.cFileName, ".") != 0 && std::strcmp(found.cFileName, "..") != 0)
                DeleteFileA((base + "\\" + found.cFileName).c_str());
        } while (FindNextFileA(h, &found));
        FindClose(h);
    }
    RemoveDirectoryA(dir);
}

// The volume and file index behind a descriptor, when it is a file on a disk.
void descriptor_identity(int fd, output_place *p) {
    const HANDLE h = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
    BY_HANDLE_FILE_INFORMATION info;
    if (h == INVALID_HANDLE_VALUE || GetFileType(h) != FILE_TYPE_DISK ||
        !GetFileInformationByHandle(h, &info))
        return;
    p->exists = true;
    p->dev = info.dwVolumeSerialNumber;
    p->ino = (std::uint64_t(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
}

// Makes the folder, or the empty file, `name`, which must not exist yet.
bool make_new(const char *name, bool dir) {
    if (dir) return _mkdir(name) == 0;
    const int fd = _open(name, _O_CREAT | _O_EXCL | _O_WRONLY | _O_BINARY, _S_IREAD | _S_IWRITE);
    if (fd < 0) return false;
    _close(fd);
    return true;
}

volatile sig_atomic_t *stop_flag = nullptr;

extern "C" void on_stop_signal(int signo) {
    *stop_flag = signo;
    std::signal(signo, on_stop_signal); // the C runtime resets the handler on delivery
}

extern "C" void on_fatal_signal(int signo) {
    remove_registered_staging();
    std::signal(signo, SIG_DFL);
    std::raise(signo);
}

} // namespace

void remove_staged(const char *path, bool dir) {
    if (dir)
        remove_flat_dir(path);
    else
        DeleteFileA(path);
}

size_t longest_file_name(const std::string &) {
    return 255; // NTFS, FAT with long names, and the rest Windows writes
}

bool create_staging(staging_slot *s, const output_place &) {
    // A fresh name that nobody else took, made exclusively; the slot is marked once it exists,
    // so a signal never removes a name this run did not make.
    const size_t size = std::strlen(s->path) + 1;
    char name[kStagingSlotPath];
    int err = EEXIST;
    for (int attempt = 0; attempt < 100 && err == EEXIST; ++attempt) {
        std::memcpy(name, s->path, size);
        if (_mktemp_s(name, size) != 0) break;
        err = make_new(name, s->dir) ? 0 : errno;
    }
    if (err != 0) {
        errno = err;
        return false;
    }
    std::memcpy(s->path, name, size);
    s->used = 1;
    return true;
}

bool input_identity(const std::string &path, output_place *place) {
    std::string error;
    return output_place_resolve(path, place, &error) && place->exists;
}

bool standard_output_place(output_place *place, std::string *error) {
    *place = output_place{};
    if (_get_osfhandle(1) == -1) {
        *error = "-: cannot write: " + std::string(std::strerror(EBADF));
        return false;
    }
    place->kind = place_kind::stream;
    place->descriptor = 1;
    place->target = "/dev/fd/1";
    descriptor_identity(1, place); // a redirection to a file is compared with the inputs
    return true;
}

int open_stream(const std::string &target) {
    return _open(target.c_str(), _O_WRONLY | _O_BINARY);
}

bool is_terminal(int fd) {
    // The C runtime calls every character device a terminal, NUL too: ask the console.
    DWORD mode;
    return _isatty(fd) && GetConsoleMode(reinterpret_cast<HANDLE>(_get_osfhandle(fd)), &mode);
}

bool writable(const output_place &place) {
    return (place.mode & _S_IWRITE) != 0 && _access(place.target.c_str(), 2) == 0;
}

// No sticky folders, append-only marks or mount points over files here; what else refuses
// the rename shows when the run renames.
std::string rename_refusal(const output_place &, bool) {
    return "";
}

bool same_as_standard_error(int fd) {
    output_place a, b;
    descriptor_identity(fd, &a);
    descriptor_identity(2, &b);
    return a.exists && b.exists && a.dev == b.dev && a.ino == b.ino;
}

bool place_unchanged(const output_place &place) {
    output_place now;
    std::string error;
    if (!output_place_resolve(place.target, &now, &error)) return false;
    return now.exists == place.exists &&
           (!now.exists || (now.dev == place.dev && now.ino == place.ino));
}

int move_into_place(const std::string &staging, const output_place &place, bool dir) {
    if (dir && place.exists) RemoveDirectoryA(place.target.c_str()); // an empty folder gives way
    const DWORD flags = place.exists && !dir ? MOVEFILE_REPLACE_EXISTING : 0;
    if (MoveFileExA(staging.c_str(), place.target.c_str(), flags)) return 0;
    switch (GetLastError()) {
    case ERROR_ALREADY_EXISTS:
    case ERROR_FILE_EXISTS:
        return EEXIST;
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
        return ENOENT;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
        return EACCES;
    default:
        return EIO;
    }
}

void output_signals_install(volatile sig_atomic_t *stop) {
    // Ctrl-C and Ctrl-Break reach the C runtime as SIGINT and SIGBREAK; the faults it knows
    // remove the staging files before they end the program. Windows has no SIGPIPE: a closed
    // pipe is a write error (EPIPE or EINVAL) on the failing write.
    stop_flag = stop;
    for (int s : {SIGINT, SIGBREAK, SIGTERM})
        std::signal(s, stop != nullptr ? on_stop_signal : on_fatal_signal);
    for (int s : {SIGILL, SIGABRT, SIGFPE, SIGSEGV}) std::signal(s, on_fatal_signal);
}

namespace {

UINT users_console_code_page; // 0 until switched

void restore_console_code_page() {
    SetConsoleOutputCP(users_console_code_page);
}

} // namespace

void output_console_utf8() {
    const UINT code_page = GetConsoleOutputCP(); // 0: no console
    if (code_page == 0 || code_page == CP_UTF8 || users_console_code_page != 0) return;
    if (!SetConsoleOutputCP(CP_UTF8)) return;
    users_console_code_page = code_page;
    std::atexit(restore_console_code_page);
}
