// The calls of the output layer that differ between systems, for its own files only:
// staging_posix.cpp and staging_windows.cpp each define them; staging.cpp holds the rules
// (which outputs clash, what is refused, the messages) on top of them.
#pragma once

#include "tools/output/places.h"

#include <csignal>
#include <cstddef>
#include <string>

// Staging names a fatal signal must remove: fixed storage, no allocation, each slot published
// by `used` only once the file or folder it names exists.
constexpr int kStagingSlots = 16;
constexpr size_t kStagingSlotPath = 4096;
struct staging_slot {
    volatile sig_atomic_t used;
    bool dir;
    char path[kStagingSlotPath];
};
extern staging_slot staging_slots[kStagingSlots];

// The characters that end a folder's name in a path.
extern const char kPathSeparators[];

// Removes every registered staging name; safe in a signal handler.
void remove_registered_staging();
// Removes one staging file, or a staging folder with the plain files in it; safe in a signal
// handler.
void remove_staged(const char *path, bool dir);

// The longest file name the folder `dir` ("" for the current one) takes.
size_t longest_file_name(const std::string &dir);
// Makes the new file or folder `slot->path` names (a pattern ending in XXXXXX, which it
// completes), with the mode and owner of `replaced` when that exists, and sets slot->used
// with no fatal signal between the making and the mark. False with errno set.
bool create_staging(staging_slot *slot, const output_place &replaced);

// The identity and absolute name of an existing file, for comparing inputs with outputs.
bool input_identity(const std::string &path, output_place *place);
// Standard output as a place (descriptor 1); false with one line "-: why".
bool standard_output_place(output_place *place, std::string *error);
// Opens a device or FIFO for writing where it is; -1 with errno set.
int open_stream(const std::string &target);
bool is_terminal(int fd);
// True when the file may be replaced by this user.
bool writable(const output_place &place);
// Why the final rename onto `place` would fail although the file is writable ("" when
// nothing is known against it): a folder that takes no renames, a file marked append-only
// or immutable, a mount point, another user's file in a sticky folder. Found before the
// work, so that a long run does not end in a refusal.
std::string rename_refusal(const output_place &place, bool dir);
// True when the descriptor `fd` writes into the same file or pipe as standard error.
bool same_as_standard_error(int fd);

// True while the place still holds what output_place_resolve found there (nothing, or the
// same file).
bool place_unchanged(const output_place &place);
// Moves a staging name over its place: replacing the file (or empty folder) found there, or
// where nothing was, never over something that came meanwhile. 0, or the errno of the
// failure (EEXIST when something else is there).
int move_into_place(const std::string &staging, const output_place &place, bool dir);
