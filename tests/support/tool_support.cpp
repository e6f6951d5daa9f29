/*
 * Helpers shared by tool tests: whole-file I/O, temporary directories, a byte hash, a WAV header
 * reader, child-process runners and a CPU-time probe. start_program forks a child with stdin,
 * stdout and stderr redirected to files and returns at once. finish_program must follow to reap
 * the child, read the captured output and delete the temporary files; run_program does both in
 * turn.
 */
#include "tests/support/tool_support.h"
#include "tools/output/wav_read.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace test_support {

// For each byte, XOR it in, then multiply by the 64-bit FNV-1a prime, starting from its offset
// basis; the product wraps modulo 2^64.
uint64_t fnv1a(const void *bytes, size_t n) {
    const auto *p = static_cast<const unsigned char *>(bytes);
    uint64_t h = 14695981039346656037ULL;
    for (size_t i = 0; i < n; ++i) {
        h ^= p[i];
        h *= 1099511628211ULL;
    }
    return h;
}

std::string read_file(const std::string &path) {
    std::ifstream f(path, std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

void write_file(const std::string &path, const void *bytes, size_t n) {
    std::ofstream f(path, std::ios::binary);
    f.write(static_cast<const char *>(bytes), static_cast<std::streamsize>(n));
}

bool exists(const std::string &path) {
    struct stat st;
    // lstat does not follow symlinks, so a dangling link still counts as existing.
    return lstat(path.c_str(), &st) == 0;
}

std::string make_temp_dir(const std::string &prefix) {
    const std::string pattern =
        (std::filesystem::temp_directory_path() / (prefix + "-XXXXXX")).string();
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back('\0');
    // mkdtemp replaces the trailing XXXXXX in place and creates the directory; on failure the
    // result is empty.
    return mkdtemp(buf.data()) != nullptr ? std::string(buf.data()) : std::string();
}

void remove_tree(const std::string &path) {
    std::error_code ec;
    // Grants owner rights on the top path first so that removal can go ahead after a test has made
    // it read-only; errors are swallowed through ec.
    std::filesystem::permissions(path, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ec);
    std::filesystem::remove_all(path, ec);
}

std::vector<std::string> list_dir(const std::string &dir) {
    std::vector<std::string> names;
    std::error_code ec;
    // On an open error the iterator starts at its end, giving an empty list; sorting makes the
    // order stable for comparisons.
    for (const auto &e : std::filesystem::directory_iterator(dir, ec))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

uint32_t le32(const std::string &b, size_t at) {
    if (at + 4 > b.size()) return 0;
    return static_cast<uint32_t>(static_cast<uint8_t>(b[at])) |
           static_cast<uint32_t>(static_cast<uint8_t>(b[at + 1])) << 8 |
           static_cast<uint32_t>(static_cast<uint8_t>(b[at + 2])) << 16 |
           static_cast<uint32_t>(static_cast<uint8_t>(b[at + 3])) << 24;
}

static uint16_t le16(const std::string &b, size_t at) {
    return static_cast<uint16_t>(static_cast<uint8_t>(b[at]) | static_cast<uint8_t>(b[at + 1])
                                                                   << 8);
}

// Header fields come from the fixed offsets of a canonical 44-byte header, and valid checks only
// the RIFF, WAVE, fmt and data tags. The sample bytes come from wav_parse instead, at two bytes
// per sample, and stay empty when it fails even though the fields are set.
wav_file parse_wav(const std::string &b) {
    wav_file w;
    if (b.size() < 44) return w;
    w.valid = b.compare(0, 4, "RIFF") == 0 && b.compare(8, 8, "WAVEfmt ") == 0 &&
              b.compare(36, 4, "data") == 0;
    w.riff_size = le32(b, 4);
    w.fmt_size = le32(b, 16);
    w.format = le16(b, 20);
    w.channels = le16(b, 22);
    w.rate = le32(b, 24);
    w.byte_rate = le32(b, 28);
    w.block_align = le16(b, 32);
    w.bits = le16(b, 34);
    w.data_size = le32(b, 40);
    wav_pcm pcm;
    std::string why;
    if (wav_parse(b.data(), b.size(), &pcm, &why))
        w.data.assign(reinterpret_cast<const char *>(pcm.samples.data()), pcm.samples.size() * 2);
    return w;
}

static std::string temp_file(const char *what) {
    const std::string pattern =
        (std::filesystem::temp_directory_path() / (std::string("nitrate-") + what + "-XXXXXX"))
            .string();
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back('\0');
    // The file is created and closed so the child can open it without O_CREAT; only the path is
    // returned.
    const int fd = mkstemp(buf.data());
    if (fd >= 0) close(fd);
    return buf.data();
}

child_process start_program(const std::vector<std::string> &argv, const run_options &options) {
    child_process c;
    // No temp file is made when output goes to a caller's path, so finish_program leaves that file
    // in place and r.out empty.
    c.out_path = options.stdout_path.empty() ? temp_file("out") : "";
    c.err_path = temp_file("err");
    const std::string out = options.stdout_path.empty() ? c.out_path : options.stdout_path;
    c.pid = fork();
    if (c.pid == 0) {
        // In the child, exit code 126 marks a setup failure and 127 an exec that returned, e.g.
        // for a missing program.
        if (!options.cwd.empty() && chdir(options.cwd.c_str()) != 0) _exit(126);
        const std::string in = options.stdin_path.empty() ? "/dev/null" : options.stdin_path;
        const int in_fd = open(in.c_str(), O_RDONLY);
        const int out_fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
        const int err_fd = open(c.err_path.c_str(), O_WRONLY | O_TRUNC);
        if (in_fd < 0 || out_fd < 0 || err_fd < 0) _exit(126);
        dup2(in_fd, 0);
        dup2(out_fd, 1);
        dup2(err_fd, 2);
        // putenv runs after fork, so these entries change only the child's environment; strdup
        // keeps the strings alive until exec.
        for (const std::string &e : options.env) putenv(strdup(e.c_str()));
        std::vector<std::string> args = argv;
        if (!options.shell_prefix.empty()) {
            // sh -c 'PREFIX; exec "$0" "$@"' PROGRAM ARGS...
            args.insert(args.begin(),
                        {"/bin/sh", "-c", options.shell_prefix + "; exec \"$0\" \"$@\""});
        }
        std::vector<char *> raw;
        for (std::string &a : args) raw.push_back(a.data());
        raw.push_back(nullptr);
        // execv takes raw[0] as a path without searching PATH, so argv[0] must name the program
        // file.
        execv(raw[0], raw.data());
        _exit(127);
    }
    return c;
}

run_result finish_program(child_process &c) {
    run_result r;
    int status = 0;
    if (c.pid > 0) waitpid(c.pid, &status, 0);
    c.pid = -1;
    // A death by signal maps to 128 plus the signal number, e.g. 137 for signal 9, as shells
    // report it.
    if (WIFEXITED(status)) {
        r.status = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        r.signal = WTERMSIG(status);
        r.status = 128 + r.signal;
    }
    if (!c.out_path.empty()) {
        r.out = read_file(c.out_path);
        unlink(c.out_path.c_str());
    }
    r.err = read_file(c.err_path);
    unlink(c.err_path.c_str());
    return r;
}

run_result run_program(const std::vector<std::string> &argv, const run_options &options) {
    child_process c = start_program(argv, options);
    return finish_program(c);
}

std::string shell_output(const std::string &command) {
    std::string out;
    // Captures only the command's standard output, in 64 KiB reads until end of file; its exit
    // status is discarded.
    FILE *p = popen(command.c_str(), "r");
    if (p == nullptr) return out;
    char buf[65536];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    pclose(p);
    return out;
}

bool wait_until(const std::function<bool()> &condition, double seconds) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    for (;;) {
        // The condition is tried before the deadline is checked, so it runs at least once even
        // with zero seconds; the loop sleeps 5 ms between tries.
        if (condition()) return true;
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    // Takes the element at size/2 after sorting, so an even count gives the upper middle: {1, 2,
    // 3, 4} yields 3.
    return v[v.size() / 2];
}

double process_cpu_seconds(const std::vector<std::string> &args) {
    std::vector<char *> argv;
    for (const std::string &a : args) argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t quiet;
    posix_spawn_file_actions_init(&quiet);
    posix_spawn_file_actions_addopen(&quiet, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&quiet, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    // posix_spawnp searches PATH, unlike execv in start_program, and the program's stdout and
    // stderr go to /dev/null.
    const int spawned = posix_spawnp(&pid, argv[0], &quiet, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&quiet);
    if (spawned != 0) return -1;
    int status = 0;
    rusage usage{};
    // wait4 also fills in the child's resource usage; a failed spawn, a death by signal or a
    // nonzero exit each yield -1.
    if (wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return -1;
    auto seconds = [](const timeval &t) {
        return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) * 1e-6;
    };
    // User plus system time: 1 s and 250000 us of user time with 0.5 s of system time give 1.75.
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

} // namespace test_support
