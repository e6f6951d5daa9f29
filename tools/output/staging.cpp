// Staging names of this run's own, checked places, commit and abandon: the rules, on top of
// the calls each system makes its own way (staging_system.h).
#include "tools/output/places.h"
#include "tools/output/staging_system.h"

#include <cerrno>
#include <cstring>

#include <dirent.h>
#include <unistd.h>

staging_slot staging_slots[kStagingSlots];

namespace {

const char kStagingSuffix[] = ".partial-XXXXXX";

void release_slot(int slot) {
    if (slot >= 0) staging_slots[slot].used = 0;
}

std::string fault_line(const std::string &name, const std::string &what, int err) {
    return name + ": " + what + ": " + std::strerror(err);
}

// ".NAME.partial-XXXXXX" beside `target`, NAME cut (never inside a UTF-8 character) so that
// the whole fits the longest file name of that folder.
std::string staging_pattern(const std::string &target) {
    const size_t slash = target.find_last_of(kPathSeparators);
    const std::string dir = slash == std::string::npos ? "" : target.substr(0, slash + 1);
    const std::string name = target.substr(dir.size());
    const size_t room = longest_file_name(dir) - 1 - (sizeof kStagingSuffix - 1);
    size_t keep = name.size() < room ? name.size() : room;
    while (keep > 0 && keep < name.size() && (name[keep] & 0xC0) == 0x80) --keep;
    return dir + "." + name.substr(0, keep) + kStagingSuffix;
}

// Makes a new file or folder from a mkstemp pattern, registered for the signal handlers
// before it exists, with the mode and owner of the file it replaces. False with errno set.
bool make_staging(std::string *name, bool dir, const output_place &replaced, int *slot) {
    *slot = -1;
    if (name->size() >= kStagingSlotPath) {
        errno = ENAMETOOLONG;
        return false;
    }
    for (int i = 0; i < kStagingSlots && *slot < 0; ++i)
        if (!staging_slots[i].used) *slot = i;
    if (*slot < 0) {
        errno = EMFILE;
        return false;
    }
    staging_slot &s = staging_slots[*slot];
    std::memcpy(s.path, name->c_str(), name->size() + 1);
    s.dir = dir;
    if (!create_staging(&s, replaced)) {
        *slot = -1;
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
    if (binary == nullptr || !is_terminal(fd)) return false;
    *error = shown + ": " + (shown == "-" ? "standard output is a terminal" : "is a terminal") +
             "; refusing to write " + binary + " there";
    return true;
}

// Binary data into the file or pipe standard error also writes to would have the run's
// messages in the middle of it.
bool refuse_shared_with_messages(int fd, const std::string &shown, const char *binary,
                                 std::string *error) {
    if (binary == nullptr || !same_as_standard_error(fd)) return false;
    *error = shown + ": is also standard error, so messages would mix into the " + binary +
             "; send standard error elsewhere (2>FILE)";
    return true;
}

bool refuse_empty_name(const std::string &final_path, std::string *error) {
    if (!final_path.empty()) return false;
    *error = "'': an empty name is no file name";
    return true;
}

// The conditions of the final rename, tried before the work.
bool refuse_rename(const output_place &p, const std::string &shown, bool dir, std::string *error) {
    const std::string why = rename_refusal(p, dir);
    if (why.empty()) return false;
    *error = shown + ": " + why;
    return true;
}

} // namespace

bool output_is_stream(const std::string &path) {
    output_place p;
    std::string error;
    return output_place_resolve(path, &p, &error) && p.kind == place_kind::stream;
}

void remove_registered_staging() {
    for (staging_slot &s : staging_slots)
        if (s.used) remove_staged(s.path, s.dir);
}

void staged_outputs::add_input(const std::string &path) {
    identity in{path, {}};
    if (input_identity(path, &in.place)) inputs_.push_back(in);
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
        fd = ::open_stream(e->id.place.target);
        if (fd < 0) {
            *error = fault_line(e->id.shown, "cannot write", errno);
            return false;
        }
        e->own_fd = fd;
    }
    if (refuse_terminal(fd, e->id.shown, binary, error) ||
        refuse_shared_with_messages(fd, e->id.shown, binary, error)) {
        if (e->own_fd >= 0) close(e->own_fd);
        return false;
    }
    *write_path = "/dev/fd/" + std::to_string(fd);
    return true;
}

// A new staging file or folder beside the target; a replaced file's mode and owner carry over.
bool staged_outputs::stage(entry *e, std::string *error) {
    e->staging = staging_pattern(e->id.place.target);
    if (!make_staging(&e->staging, e->dir, e->id.place, &e->slot)) {
        *error = fault_line(e->id.shown, "cannot write: cannot create it", errno);
        return false;
    }
    return true;
}

bool staged_outputs::add_dir(const std::string &final_path, reserved_name_fn reserved,
                             std::string *staging, std::string *error) {
    entry e;
    e.id.shown = final_path;
    e.dir = true;
    if (refuse_empty_name(final_path, error)) return false;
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
    if (refuse_rename(p, final_path, true, error) || !stage(&e, error)) return false;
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
    if (refuse_empty_name(final_path, error)) return false;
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
    if (refuse_rename(p, final_path, false, error)) return false;
    if (p.exists && !writable(p)) {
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
    if (!standard_output_place(&e.id.place, error)) return false;
    if (!check(e.id, error) || !open_stream(&e, binary, write_path, error)) return false;
    entries_.push_back(e);
    return true;
}

// Renames one staging name into place, unless something else took or replaced the place
// since the run looked at it.
bool staged_outputs::publish(const entry &e, std::string *error) {
    const int err = place_unchanged(e.id.place)
                        ? move_into_place(e.staging, e.id.place, e.dir)
                        : EEXIST;
    if (err == 0) return true;
    if (err == EEXIST || err == ENOTEMPTY) {
        *error = e.id.shown + ": something else was put there during the run; it was left alone";
        return false;
    }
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
