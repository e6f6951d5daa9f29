// Helpers of the tests that run the tools as processes and read what they wrote: files, the
// FNV-1a hash, WAV files, a process runner (no shell) and the CPU time of a process.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace test_support {

// FNV-1a, 64 bits, over bytes.
uint64_t fnv1a(const void *bytes, size_t n);
inline uint64_t fnv1a(const std::string &bytes) {
    return fnv1a(bytes.data(), bytes.size());
}

// The whole file as bytes ("" when it cannot be read).
std::string read_file(const std::string &path);
void write_file(const std::string &path, const void *bytes, size_t n);
inline void write_file(const std::string &path, const std::string &bytes) {
    write_file(path, bytes.data(), bytes.size());
}
bool exists(const std::string &path);
// A new private folder under the temporary directory; "" on failure.
std::string make_temp_dir(const std::string &prefix);
void remove_tree(const std::string &path);
// The names in a folder, sorted.
std::vector<std::string> list_dir(const std::string &dir);

// The fields of a 44-byte PCM WAV header and the data after it.
struct wav_file {
    bool valid = false; // "RIFF", "WAVEfmt " and "data" where they belong
    uint32_t riff_size = 0, fmt_size = 0, rate = 0, byte_rate = 0, data_size = 0;
    uint16_t format = 0, channels = 0, block_align = 0, bits = 0;
    std::string data;
};
wav_file parse_wav(const std::string &bytes);
uint32_t le32(const std::string &bytes, size_t at);

struct run_options {
    std::string cwd;              // empty: the test's own
    std::string stdin_path;       // empty: /dev/null
    std::string stdout_path;      // empty: captured into run_result::out
    std::vector<std::string> env; // NAME=VALUE set in the child
    std::string shell_prefix;     // commands run before the program, in sh -c (ulimit...)
};

struct run_result {
    int status = -1; // exit status; 128 + the signal when a signal ended it
    int signal = 0;  // the signal that ended it, or 0
    std::string out, err;
};

// A program started and left running.
struct child_process {
    pid_t pid = -1;
    std::string out_path, err_path;
};

child_process start_program(const std::vector<std::string> &argv, const run_options &options = {});
run_result finish_program(child_process &child);
run_result run_program(const std::vector<std::string> &argv, const run_options &options = {});

// Runs a shell command line written by the test itself; its standard output.
std::string shell_output(const std::string &command);

// Measuring, for the speed guards and benchmarks that compare whole processes side by side.
// The middle value (the upper one of an even count); `v` must not be empty.
double median(std::vector<double> v);
// User plus system CPU seconds of a program run to its end, its output thrown away; -1 when it
// could not start or did not exit with status 0.
double process_cpu_seconds(const std::vector<std::string> &args);

// Polls `condition` every few milliseconds until it holds or `seconds` pass; true when it held.
bool wait_until(const std::function<bool()> &condition, double seconds = 60.0);

} // namespace test_support
