// Where the offline tools put their output, and how it becomes visible only when complete.
//
// Every output a run names is resolved before any work (output_place_resolve) and checked
// against the run's inputs and its other outputs: two names for one file (another spelling, a
// symlink either way, a hard link, a name that does not exist yet) are refused with one line,
// so a run never writes over what it reads or mixes two of its outputs in one file.
//
// A regular file is written under a staging name of this run's own, hidden beside its final
// place (.NAME.partial-XXXXXX, NAME cut short where the whole would not fit a file name), and
// renamed over it by commit(); abandon() removes it. A replaced file keeps its mode; a file
// without write permission is the user's word and is refused. A symlink is followed to its
// target: the staging file goes beside the target and the rename replaces the target, so the
// link stays a link. A stream is written as the stream it is and never replaced: a device, a
// FIFO or a socket is opened where it is, and a name that leads to one of this process's
// descriptors (/dev/stdout, /dev/fd/N, /proc/self/fd/N) writes to that descriptor, so a
// redirection with >> appends. Binary data is refused on a terminal. A folder is made under
// a staging name of its own beside its place and renamed as a whole.
//
// Streams are handed to the writers as "/dev/fd/N" (see writers.h), which they take as the
// descriptor N and never reopen. Every staging name is registered in a fixed table that a
// fatal signal cleans (see output_signals_install), so no partial file outlives the program;
// nothing the run did not make is ever removed.
//
// The rules above are shared (staging.cpp); each system resolves places and makes, moves and
// removes staging names its own way (staging_system.h). On Windows a place is known by its
// volume and file index, a device such as NUL or CON is a stream, links are left to the file
// system, and only the signals of the C runtime (Ctrl-C, Ctrl-Break, the faults) are caught.
#pragma once

#include <csignal>
#include <cstdint>
#include <string>
#include <vector>

enum class place_kind {
    missing, // nothing there yet: a new file
    file,    // a regular file
    stream,  // a device, a FIFO, a socket, or one of this process's descriptors
    folder,
};

// Where a path leads once its links are followed.
struct output_place {
    place_kind kind = place_kind::missing;
    std::string target; // the path the links lead to
    std::string where;  // its absolute name, links resolved ("" for a descriptor)
    int descriptor = -1; // the descriptor of this process the path names, or -1
    bool exists = false;
    bool folder_missing = false; // the folder it would go in does not exist (yet)
    // Identity (device and inode, or on Windows volume and file index), mode and owner.
    std::uint64_t dev = 0;
    std::uint64_t ino = 0;
    unsigned mode = 0;
    unsigned uid = 0;
    unsigned gid = 0;
    bool null_device = false; // /dev/null by any name: keeps nothing, so nothing mixes there
};

// Resolves `path` (one that ends in '/' names a folder). False with one line "PATH: why"
// when it leads nowhere: a loop of links, a folder that cannot be searched.
bool output_place_resolve(const std::string &path, output_place *place, std::string *error);

// True when `path` leads to a stream (see place_kind::stream).
bool output_is_stream(const std::string &path);

// Names a tool writes into a staged folder itself, which no other output may take.
using reserved_name_fn = bool (*)(const std::string &name);

class staged_outputs {
  public:
    staged_outputs() = default;
    staged_outputs(const staged_outputs &) = delete;
    staged_outputs &operator=(const staged_outputs &) = delete;
    ~staged_outputs() { abandon(); }

    // A file the run reads: no output may be the same file. Call before adding outputs.
    void add_input(const std::string &path);
    // A folder, staged as a new folder beside its place. An existing FINAL must be an empty
    // folder (or a link to one). Outputs inside it go into the staged folder; names for which
    // `reserved` holds are refused to them. Errors are one line: "FINAL: why".
    bool add_dir(const std::string &final_path, reserved_name_fn reserved, std::string *staging,
                 std::string *error);
    // A file; *write_path is where to write now: a new staging file beside the final place
    // (created empty, with the mode of the file it replaces or of a new file), "/dev/fd/N"
    // for a stream, or inside a staged folder the file's place in it. `binary` names what is
    // written when a terminal must refuse it ("WAV data"); null for text, which a terminal
    // takes. False with one line "FINAL: why".
    bool add_file(const std::string &final_path, std::string *write_path, std::string *error,
                  const char *binary = "binary data");
    // Standard output, named "-": written as the stream it is.
    bool add_standard_output(std::string *write_path, std::string *error,
                             const char *binary = "binary data");

    // Renames every staging name into place, files first and the folder last. A place that
    // something else took or replaced during the run is left alone, with one line.
    bool commit(std::string *error);
    // Removes what this run staged and closes the streams it opened.
    void abandon();

  private:
    struct identity {
        std::string shown;
        output_place place;
    };
    struct entry {
        identity id;
        std::string staging; // empty for a stream or a file inside the staged folder
        bool dir = false;
        int slot = -1;
        int own_fd = -1; // a device or FIFO opened by this run
    };
    bool check(const identity &id, std::string *error) const;
    bool inside_folder(const identity &id, std::string *write_path, std::string *error);
    bool open_stream(entry *e, const char *binary, std::string *write_path, std::string *error);
    bool stage(entry *e, std::string *error);
    bool publish(const entry &e, std::string *error);
    std::vector<identity> inputs_;
    std::vector<entry> entries_;
    int folder_ = -1; // the entry of the staged folder
    reserved_name_fn reserved_ = nullptr;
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

// Lets a console show the text the program writes as what it is: UTF-8, the code page the
// Windows programs run with (so a file name in any language in a message reads right). On
// Windows, when the program has a console, the console's output code page becomes UTF-8 for
// the run and goes back to the user's at exit; elsewhere nothing.
void output_console_utf8();
