// Resolving an output's place: links followed, descriptors recognised, an absolute name to
// compare places that do not exist yet.
#include "tools/output/places.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace {

constexpr int kMaxLinks = 40; // as many links as the kernel follows in one path

bool fail(std::string *error, const std::string &name, const std::string &what, int err) {
    *error = name + ": " + what + ": " + std::strerror(err);
    return false;
}

// "a/b/c" -> "a/b", "c" -> "", "/c" -> "/".
std::string parent_of(const std::string &path) {
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return "";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string name_of(const std::string &path) {
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The absolute name of `path`, every link, "." and ".." resolved as far as the path exists;
// a part that does not exist is kept as written (and *missing set).
std::string absolute_name(const std::string &path, bool *missing) {
    char real[PATH_MAX];
    if (realpath(path.empty() ? "." : path.c_str(), real) != nullptr) return real;
    *missing = true;
    const std::string up = parent_of(path);
    if (up == path) return path;
    const std::string above = absolute_name(up, missing);
    return (above == "/" ? "" : above) + "/" + name_of(path);
}

// The descriptor N when `link` is an entry of this process's descriptor table by any
// spelling (/proc/self/fd/N, /dev/fd/N, /proc/thread-self/fd/N), else -1.
int descriptor_of(const std::string &link) {
    char real[PATH_MAX];
    const std::string dir = parent_of(link);
    if (realpath(dir.empty() ? "." : dir.c_str(), real) == nullptr) return -1;
    const std::string proc = "/proc/" + std::to_string(getpid()) + "/";
    const std::string d = real;
    const bool table = d == proc + "fd" || (d.rfind(proc + "task/", 0) == 0 &&
                                            d.size() > 3 && d.compare(d.size() - 3, 3, "/fd") == 0);
    const std::string n = name_of(link);
    if (!table || n.empty() || n.size() > 9 || n.find_first_not_of("0123456789") != n.npos)
        return -1;
    return std::atoi(n.c_str());
}

void take_stat(const struct stat &st, output_place *p) {
    p->exists = true;
    p->dev = st.st_dev;
    p->ino = st.st_ino;
    p->mode = st.st_mode;
    p->uid = st.st_uid;
    p->gid = st.st_gid;
    p->null_device = S_ISCHR(st.st_mode) && st.st_rdev == makedev(1, 3);
    if (S_ISREG(st.st_mode))
        p->kind = place_kind::file;
    else if (S_ISDIR(st.st_mode))
        p->kind = place_kind::folder;
    else
        p->kind = place_kind::stream;
}

bool from_descriptor(const std::string &path, int fd, output_place *p, std::string *error) {
    struct stat st;
    if (fstat(fd, &st) != 0) return fail(error, path, "cannot write", errno);
    take_stat(st, p);
    p->kind = place_kind::stream; // whatever it is, it is written where the descriptor stands
    p->descriptor = fd;
    p->target = "/dev/fd/" + std::to_string(fd);
    return true;
}

// The place at the end of the links: what is there, and its absolute name.
bool settle(const std::string &at, output_place *p) {
    p->target = at;
    struct stat st;
    if (stat(at.c_str(), &st) == 0) take_stat(st, p);
    bool missing = false;
    p->where = absolute_name(parent_of(at), &missing);
    p->where = (p->where == "/" ? "" : p->where) + "/" + name_of(at);
    // A folder whose absolute name is longer than PATH_MAX has none, yet exists: asked by
    // the relative name, which the system resolves step by step.
    const std::string up = parent_of(at);
    struct stat folder;
    p->folder_missing = missing && stat(up.empty() ? "." : up.c_str(), &folder) != 0;
    if (p->exists) {
        char real[PATH_MAX];
        if (realpath(at.c_str(), real) != nullptr) p->where = real;
    }
    return true;
}

} // namespace

bool output_place_resolve(const std::string &path, output_place *p, std::string *error) {
    *p = output_place{};
    std::string at = path;
    while (at.size() > 1 && at.back() == '/') at.pop_back(); // a folder's name
    for (int hop = 0; hop <= kMaxLinks; ++hop) {
        struct stat st;
        if (lstat(at.c_str(), &st) != 0) {
            if (errno != ENOENT && errno != ENOTDIR) return fail(error, path, "cannot write", errno);
            // A link whose text names no place (another process's "pipe:[N]"): only opening
            // the path as given reaches what it stands for.
            if (hop > 0 && stat(path.c_str(), &st) == 0) return settle(path, p);
            return settle(at, p);
        }
        if (!S_ISLNK(st.st_mode)) return settle(at, p);
        const int fd = descriptor_of(at);
        if (fd >= 0) return from_descriptor(path, fd, p, error);
        char link[PATH_MAX];
        const ssize_t n = readlink(at.c_str(), link, sizeof link - 1);
        if (n < 0) return fail(error, path, "cannot write", errno);
        link[n] = '\0';
        const std::string up = parent_of(at);
        at = link[0] == '/' || up.empty() ? std::string(link)
                                          : (up == "/" ? "" : up) + "/" + link;
    }
    return fail(error, path, "cannot write", ELOOP);
}
