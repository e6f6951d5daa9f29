// Resolving an output's place on Windows: what the path names now (nothing, a file, a folder,
// or a device such as NUL or CON, which is a stream), its identity (the volume's serial number
// and the file's index) and its absolute name with '/' between folders. Windows programs
// rarely meet symbolic links, and the file system follows them when a file is opened, so a
// path is taken as the place it names.
#include "tools/output/places.h"

#include <cctype>
#include <cerrno>
#include <cstring>

#include <sys/stat.h>
#include <windows.h>

namespace {

// The absolute name of `path`, '/' between folders; the path itself when Windows cannot say.
std::string absolute_name(const std::string &path) {
    char full[MAX_PATH * 4];
    const DWORD n = GetFullPathNameA(path.c_str(), sizeof full, full, nullptr);
    std::string out = n > 0 && n < sizeof full ? std::string(full, n) : path;
    for (char &c : out)
        if (c == '\\') c = '/';
    return out;
}

bool folder_exists(const std::string &path) {
    const DWORD attributes = GetFileAttributesA(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// The volume and file index of an existing file or folder; false for a device.
bool take_identity(const std::string &path, output_place *p) {
    constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
    const HANDLE h = CreateFileA(path.c_str(), 0, kShareAll, nullptr, OPEN_EXISTING,
                                 FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    BY_HANDLE_FILE_INFORMATION info;
    const bool ok = GetFileType(h) == FILE_TYPE_DISK && GetFileInformationByHandle(h, &info);
    CloseHandle(h);
    if (!ok) return false;
    p->dev = info.dwVolumeSerialNumber;
    p->ino = (std::uint64_t(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
    return true;
}

bool is_null_device(const std::string &where) {
    std::string name = where.substr(where.find_last_of('/') + 1);
    for (char &c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return name == "NUL";
}

} // namespace

bool output_place_resolve(const std::string &path, output_place *p, std::string *error) {
    *p = output_place{};
    std::string at = path;
    // A folder's name, down to a drive's root ("C:/").
    while (at.size() > 1 && (at.back() == '/' || at.back() == '\\') &&
           !(at.size() == 3 && at[1] == ':'))
        at.pop_back();
    p->target = at;
    p->where = absolute_name(at);
    const size_t slash = p->where.find_last_of('/');
    p->folder_missing = slash != std::string::npos && slash > 0 &&
                        !folder_exists(p->where.substr(0, slash + 1));
    struct _stat64 st;
    if (_stat64(at.c_str(), &st) != 0) {
        if (errno == ENOENT || errno == ENOTDIR) return true; // nothing there yet
        *error = path + ": cannot write: " + std::strerror(errno);
        return false;
    }
    p->exists = true;
    p->mode = st.st_mode;
    if (st.st_mode & _S_IFDIR)
        p->kind = place_kind::folder;
    else if (st.st_mode & _S_IFREG)
        p->kind = place_kind::file;
    else
        p->kind = place_kind::stream;
    if (p->kind == place_kind::stream) {
        // A device has no identity of its own: its absolute name tells it from the others.
        p->exists = false;
        p->null_device = is_null_device(p->where);
        return true;
    }
    if (take_identity(at, p)) return true;
    *error = path + ": cannot write: " + std::strerror(EACCES);
    return false;
}
