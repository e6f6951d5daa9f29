// Where the offline tools put their output, and how it becomes visible only when complete.
//
// A regular file is written under a staging name beside its final place (FINAL.partial-XXXXXX)
// and renamed over it by commit(); abandon() removes it. A symlink is followed to its target:
// the staging file goes beside the target and the rename replaces the target, so the link
// stays a link. Devices, FIFOs and sockets cannot be renamed into: they are written directly,
// and never replaced. A folder is made as FINAL.partial and renamed as a whole.
//
// Every staging name is registered in a fixed table that a fatal signal cleans (see
// output_signals_install), so no partial file outlives the program.
#pragma once

#include <csignal>
#include <string>
#include <vector>

enum class place_kind {
    missing, // nothing there yet: a new file
    file,    // a regular file
    stream,  // a character or block device, a FIFO or a socket: written in place
    folder,
};

// What `path` is once symlinks are followed. *target is the path the links lead to (the path
// itself when it is no link); a link to nothing leads to the file it names.
place_kind output_place_kind(const std::string &path, std::string *target);

class staged_outputs {
  public:
    staged_outputs() = default;
    staged_outputs(const staged_outputs &) = delete;
    staged_outputs &operator=(const staged_outputs &) = delete;
    ~staged_outputs() { abandon(); }

    // A folder, made as FINAL.partial. An existing FINAL must be an empty folder. Errors are
    // one line: "FINAL: why".
    bool add_dir(const std::string &final_path, std::string *staging, std::string *error);
    // A file; *write_path is where to write now: a new staging file beside the final place
    // (created empty, readable as a new file would be), the stream itself, or inside a staged
    // folder the file's place in it (the folder's rename publishes it). False with one line
    // "FINAL: why" when the place is a folder or the staging file cannot be created.
    bool add_file(const std::string &final_path, std::string *write_path, std::string *error);

    bool commit(std::string *error);
    void abandon();

  private:
    struct entry {
        std::string staging, final_path;
        bool dir;
        int slot;
    };
    std::vector<entry> entries_;
    std::string dir_final_, dir_staging_;
};

// Installs the handlers that keep a fatal signal from leaving staging files behind:
//  - every signal whose default action ends the program and whose disposition is still the
//    default (a handler someone else installed, or an inherited "ignore", stays);
//  - asynchronous ones (SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGALRM, SIGUSR1, ...) set *stop to
//    the signal number when `stop` is given, so the program ends in its own time; without
//    `stop`, and always for faults (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT...), the staging
//    files and folders are removed at once and the signal ends the program as it would have;
//  - SIGPIPE and SIGXFSZ are ignored: a closed pipe and the file size limit show up as write
//    errors (EPIPE, EFBIG) on the failing write, which the writers report as one line.
void output_signals_install(volatile sig_atomic_t *stop);
