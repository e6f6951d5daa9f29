// `nitrate-mod` run as a process: what it writes, and how it refuses bad input
// and unwritable output.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <sstream>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include "player/random.h"
#include "player/replay.h"
#include "sync/engine.h"
#include "tests/support/fake_driver.h"
#include "tests/support/modbuilder.h"
#include "tests/support/tool_support.h"
#include "tools/nitrate-mod/modrender.h"

namespace fs = std::filesystem;
namespace ts = test_support;

namespace {

const std::string kTool = NITRATE_MOD_PATH;

std::string read_all(const fs::path &p) {
    return ts::read_file(p.string());
}

void write_all(const fs::path &p, const std::vector<uint8_t> &bytes) {
    ts::write_file(p.string(), bytes.data(), bytes.size());
}

std::vector<std::string> words(const std::string &text) {
    std::vector<std::string> w;
    std::istringstream in(text);
    for (std::string word; in >> word;) w.push_back(word);
    return w;
}

using ts::fnv1a;

// Two positions on four channels with looped and one-shot samples, slides,
// vibrato, arpeggio, panning and an offset: a little of everything that
// decides the bytes of a render.
mod_desc busy_song() {
    mod_desc m;
    m.title = "golden";
    m.order = {0, 1};
    m.patterns.resize(2);
    mod_pattern &a = m.patterns[0];
    mod_pattern &b = m.patterns[1];
    for (int row = 0; row < 64; row += 8) {
        a.set(row, 0, mod_note(24 + row / 8, 1));
        a.set(row + 4, 1, mod_note(36, 2, 0xA, 0x02));
        b.set(row, 2, mod_note(29, 3, 0x4, 0x46));
        b.set(row + 2, 3, mod_note(41, 1, 0x0, 0x37));
    }
    a.set(2, 2, mod_note(31, 3, 0x8, 0x20));
    a.set(6, 3, mod_note(33, 2, 0x9, 0x01));
    a.set(10, 0, mod_note(20, 0, 0x3, 0x08));
    a.set(16, 1, mod_fx(0x1, 0x03));
    a.set(20, 2, mod_fx(0xC, 0x30));
    b.set(32, 0, mod_fx(0xF, 0x90)); // 144 bpm
    m.samples.push_back(mod_sample_loop(saw_wave(512, 32, 90), 0, 512, 60));
    m.samples.push_back(mod_sample_data(saw_wave(3000, 50, 100), 48, 3));
    m.samples.push_back(mod_sample_loop(saw_wave(256, 16, 70), 128, 128, 64));
    return m;
}

class Tool : public ::testing::Test {
  protected:
    void SetUp() override {
        dir = ts::make_temp_dir("nitrate-mod-test");
        ASSERT_FALSE(dir.empty());
        module = busy_song();
        write_all(dir / "song.mod", build_mod(module));
    }
    void TearDown() override { ts::remove_tree(dir.string()); }

    // The tool with the given arguments, run in the test's folder. `as` goes
    // before the program (for example a command that drops privileges).
    ts::run_result run(const std::vector<std::string> &args, const std::string &as = "",
                       ts::run_options options = {}) {
        std::vector<std::string> argv;
        if (!as.empty()) {
            argv = words(as);
            argv.insert(argv.begin(), "/usr/bin/env");
        }
        argv.push_back(kTool);
        argv.insert(argv.end(), args.begin(), args.end());
        options.cwd = dir.string();
        return ts::run_program(argv, options);
    }
    ts::run_result run(const std::string &args, const std::string &as = "") {
        return run(words(args), as);
    }

    // Names in the directory other than the module itself and the given keepers.
    std::vector<std::string> leftovers(const std::vector<std::string> &keep = {}) {
        std::vector<std::string> names;
        for (const auto &e : fs::directory_iterator(dir)) {
            const std::string n = e.path().filename().string();
            bool kept = n == "song.mod";
            for (const std::string &k : keep) kept = kept || n == k;
            if (!kept) names.push_back(n);
        }
        return names;
    }

    fs::path dir;
    mod_desc module;
};

int lines(const std::string &text) {
    int n = 0;
    for (char c : text) n += c == '\n';
    return n;
}

// The PCM the show's callback path produces for this module: fresh player,
// 2048-frame buffers of silence through mzx_render at main volume 64.
std::string callback_path_pcm(const mod_desc &m, int64_t frames) {
    reset_player_globals();
    std::vector<uint8_t> image = build_mod(m);
    mzx_reset();
    mzx_init_offline(kMzxRate, kMzxBufferFrames);
    pt_srand(1);
    EXPECT_EQ(mzx_get(image.data()), 1);
    std::string pcm;
    std::vector<int16_t> buffer(2 * kMzxBufferFrames);
    for (int64_t done = 0; done < frames; done += kMzxBufferFrames) {
        std::fill(buffer.begin(), buffer.end(), 0);
        mzx_render(buffer.data(), kMzxBufferFrames, 0);
        const int64_t n = std::min<int64_t>(kMzxBufferFrames, frames - done);
        for (int64_t i = 0; i < 2 * n; ++i) {
            const uint16_t v = static_cast<uint16_t>(buffer[static_cast<size_t>(i)]);
            pcm += static_cast<char>(v & 0xFF);
            pcm += static_cast<char>(v >> 8);
        }
    }
    return pcm;
}

TEST_F(Tool, RenderIsTheShowsCallbackPathAsWav) {
    const ts::run_result r = run("render song.mod out.wav");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, ""); // no progress bar when standard error is not a terminal
    const std::string wav = read_all(dir / "out.wav");
    // One pass: position 0 at 125 bpm (64 rows), position 1 switches to 144 bpm
    // at row 32: 32 rows of 882-frame ticks and 32 of 765.
    const int64_t frames = 96 * 6 * 882 + 32 * 6 * 765;
    ASSERT_EQ(wav.size(), 44 + 4 * static_cast<size_t>(frames));
    const ts::wav_file w = ts::parse_wav(wav);
    EXPECT_TRUE(w.valid);
    EXPECT_EQ(w.riff_size, wav.size() - 8);
    EXPECT_EQ(w.rate, 44100u);
    EXPECT_EQ(w.byte_rate, 44100u * 4);
    EXPECT_EQ(w.channels, 2);
    EXPECT_EQ(w.bits, 16);
    EXPECT_EQ(w.data_size, 4 * static_cast<uint32_t>(frames));
    EXPECT_TRUE(w.data == callback_path_pcm(module, frames));
    // Golden hash (FNV-1a 64, the standard offset basis) of the whole file: any
    // change in timing or mixing shows here.
    // Re-derive after an intended change with:
    //   nitrate-mod render song.mod out.wav  (the module of busy_song())
    // and the FNV-1a 64 of out.wav, which this failure prints.
    EXPECT_EQ(fnv1a(wav), 0x0a7cc1e81365d1f8ull) << std::hex << "fnv1a 0x" << fnv1a(wav);
}

TEST_F(Tool, LengthOptionsVolumeAndStandardOutput) {
    ASSERT_EQ(run("render song.mod one.wav").status, 0);
    const std::string one = read_all(dir / "one.wav");

    const ts::run_result piped = run("render song.mod -");
    ASSERT_EQ(piped.status, 0) << piped.err;
    EXPECT_TRUE(piped.out == one);

    ASSERT_EQ(run("render song.mod --loops 2 two.wav").status, 0);
    const std::string two = read_all(dir / "two.wav");
    // The second pass goes on from where the first left the player: both
    // positions again, at the 144 bpm that position 1 set.
    ASSERT_EQ(two.size(), one.size() + 4u * 128 * 6 * 765);
    EXPECT_TRUE(two.substr(44, one.size() - 44) == one.substr(44));

    ASSERT_EQ(run("render song.mod --seconds 1.5 part.wav").status, 0);
    const std::string part = read_all(dir / "part.wav");
    ASSERT_EQ(part.size(), 44 + 4u * 66150);
    EXPECT_TRUE(part.substr(44) == one.substr(44, 4 * 66150));

    ASSERT_EQ(run("render --volume 0 song.mod quiet.wav").status, 0);
    const std::string quiet = read_all(dir / "quiet.wav");
    ASSERT_EQ(quiet.size(), one.size());
    EXPECT_EQ(quiet.find_first_not_of('\0', 44), std::string::npos);

    ASSERT_EQ(run("render --volume 128 song.mod loud.wav").status, 0);
    EXPECT_NE(read_all(dir / "loud.wav"), one);
}

TEST_F(Tool, InfoDescribesTheModuleAndItsPass) {
    const ts::run_result r = run("info song.mod");
    ASSERT_EQ(r.status, 0) << r.err;
    for (const char *expected :
         {"title:       golden\n", "signature:   M.K.\n", "channels:    4\n", "song length: 2\n",
          "restart:     0\n", "patterns:    2\n",
          "duration:    0:14.850 (one pass; then position 0, row 0 again)", "missing:     0 bytes"})
        EXPECT_NE(r.out.find(expected), std::string::npos) << expected << "\n" << r.out;
    // Samples: number, name, length, loop start and length, volume, finetune.
    EXPECT_NE(r.out.find("   2 "), std::string::npos);
    EXPECT_NE(r.out.find("3000           -            -      48         3"), std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("256         128          128      64         0"), std::string::npos)
        << r.out;
}

TEST_F(Tool, CutSampleDataPlaysAsSilenceAndInfoCountsIt) {
    std::vector<uint8_t> bytes = build_mod(module);
    bytes.resize(mod_size(module) - 1000);
    write_all(dir / "cut.mod", bytes);
    const ts::run_result info = run("info cut.mod");
    ASSERT_EQ(info.status, 0) << info.err;
    EXPECT_NE(info.out.find("missing:     1000 bytes of sample data"), std::string::npos)
        << info.out;
    const ts::run_result r = run("render cut.mod cut.wav");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(lines(r.err), 1);
    EXPECT_NE(r.err.find("1000 bytes missing"), std::string::npos) << r.err;
    ASSERT_EQ(run("render song.mod whole.wav").status, 0);
    EXPECT_EQ(read_all(dir / "cut.wav").size(), read_all(dir / "whole.wav").size());
    EXPECT_NE(read_all(dir / "cut.wav"), read_all(dir / "whole.wav"));
}

TEST_F(Tool, BadInputAndOutputGiveOneLineAndStatusOne) {
    std::vector<uint8_t> whole = build_mod(module);
    auto cut_at = [&](size_t n) {
        return std::vector<uint8_t>(whole.begin(), whole.begin() + static_cast<long>(n));
    };
    write_all(dir / "empty.mod", {});
    write_all(dir / "noise.mod", std::vector<uint8_t>(4000, 0x55));
    write_all(dir / "header.mod", cut_at(700));
    write_all(dir / "patterns.mod", cut_at(1084 + 1024 + 500));
    fs::create_directory(dir / "folder.mod");
    fs::create_directory(dir / "sub");

    struct bad_case {
        const char *name;
        std::string args;
        std::string named; // the file the message must name
        std::string fault; // a word of the fault
    };
    const std::vector<bad_case> cases = {
        {"missing file", "render absent.mod out.wav", "absent.mod", "No such file"},
        {"missing file, info", "info absent.mod", "absent.mod", "No such file"},
        {"a directory", "render folder.mod out.wav", "folder.mod", "directory"},
        {"empty file", "render empty.mod out.wav", "empty.mod", "empty"},
        {"not a module", "info noise.mod", "noise.mod", "not a playable module"},
        {"cut inside the header", "render header.mod out.wav", "header.mod", "header"},
        {"cut inside the patterns", "render patterns.mod out.wav", "patterns.mod", "patterns"},
        {"unreadable file", "info /proc/self/mem", "/proc/self/mem", "error"},
        {"output into a missing directory", "render song.mod nowhere/out.wav", "nowhere/out.wav",
         "cannot write"},
        {"output is a directory", "render song.mod sub", "sub", "directory"},
        {"output where nothing may be created", "render song.mod /proc/out.wav", "/proc/out.wav",
         "cannot write"},
    };
    for (const bad_case &c : cases) {
        SCOPED_TRACE(c.name);
        const ts::run_result r = run(c.args);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(lines(r.err), 1) << r.err;
        EXPECT_EQ(r.err.rfind("nitrate-mod: " + c.named + ": ", 0), 0u) << r.err;
        EXPECT_NE(r.err.find(c.fault), std::string::npos) << r.err;
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(leftovers({"empty.mod", "noise.mod", "header.mod", "patterns.mod", "folder.mod",
                             "sub"}),
                  std::vector<std::string>{});
        EXPECT_TRUE(fs::is_empty(dir / "sub"));
    }
}

TEST_F(Tool, UnreadableAndUnwritableByPermission) {
    // Permissions do not bind the superuser: as root the tool runs as nobody.
    std::string as;
    if (geteuid() == 0) {
        if (std::system("command -v setpriv > /dev/null 2>&1") != 0)
            GTEST_SKIP() << "running as root without setpriv(1) to drop privileges";
        as = "setpriv --reuid=65534 --regid=65534 --clear-groups ";
        fs::permissions(dir, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                 fs::perms::others_read | fs::perms::others_exec);
    }
    if (run("info song.mod", as).status != 0)
        GTEST_SKIP() << "the unprivileged user cannot reach the tool or this directory";
    fs::copy_file(dir / "song.mod", dir / "locked.mod");
    fs::permissions(dir / "locked.mod", fs::perms::none);
    ts::run_result r = run("info locked.mod", as);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(lines(r.err), 1) << r.err;
    EXPECT_NE(r.err.find("nitrate-mod: locked.mod: cannot read"), std::string::npos) << r.err;
    fs::create_directory(dir / "ro");
    fs::permissions(dir / "ro", fs::perms::owner_read | fs::perms::owner_exec |
                                    fs::perms::others_read | fs::perms::others_exec);
    r = run("render song.mod ro/out.wav", as);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(lines(r.err), 1) << r.err;
    EXPECT_NE(r.err.find("nitrate-mod: ro/out.wav: cannot write"), std::string::npos) << r.err;
    EXPECT_TRUE(fs::is_empty(dir / "ro"));
}

// Waits (generously) for the child to end, else kills it; `status` is its
// wait status either way and the child counts as waited for.
bool wait_or_kill(ts::child_process &child, int &status) {
    const bool ended =
        ts::wait_until([&] { return waitpid(child.pid, &status, WNOHANG) == child.pid; });
    if (!ended) {
        kill(child.pid, SIGKILL);
        waitpid(child.pid, &status, 0);
    }
    child.pid = -1;
    return ended;
}

// A shell command that limits the program's address space to `kib` KiB, so
// that a program reading without bound fails quickly. Nothing under
// AddressSanitizer, whose shadow memory needs a vast address space.
std::string memory_limit(long kib) {
#if defined(__SANITIZE_ADDRESS__)
    (void)kib;
    return "";
#else
    return "ulimit -v " + std::to_string(kib);
#endif
}

// The staging file of a render in progress, or "" while there is none.
std::string staging_file(const fs::path &dir, const std::string &output) {
    for (const std::string &n : ts::list_dir(dir.string()))
        if (n.rfind("." + output + ".partial-", 0) == 0) return (dir / n).string();
    return "";
}

TEST_F(Tool, AKilledRenderLeavesNoPartialFile) {
    // A long render to a file, stopped part way by each signal that ends a
    // program by default: the program still ends by that signal, and the
    // staging file is gone.
    for (int signo : {SIGTERM, SIGINT, SIGHUP, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, SIGXCPU}) {
        SCOPED_TRACE(strsignal(signo));
        ts::run_options in_dir;
        in_dir.cwd = dir.string();
        ts::child_process child = ts::start_program(
            {kTool, "render", "song.mod", "--seconds", "20000", "long.wav"}, in_dir);
        // Signalled once samples are being written, not at an arbitrary moment.
        const bool writing = ts::wait_until([&] {
            const std::string partial = staging_file(dir, "long.wav");
            std::error_code ec;
            return !partial.empty() && fs::file_size(partial, ec) > 44 && !ec;
        });
        kill(child.pid, signo);
        const ts::run_result r = ts::finish_program(child);
        ASSERT_TRUE(writing) << "the render never started writing: " << r.err;
        EXPECT_EQ(r.signal, signo) << "status " << r.status << ": " << r.err;
        EXPECT_EQ(leftovers(), std::vector<std::string>{});
    }
}

TEST_F(Tool, FileSizeLimitIsOneLineAndLeavesNothing) {
    // `ulimit -f` makes the kernel refuse to grow the file past the limit
    // (SIGXFSZ); the render says so once and removes its staging file.
    ts::run_options limited;
    limited.shell_prefix = "ulimit -f 64";
    const ts::run_result r = run({"render", "song.mod", "big.wav"}, "", limited);
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_EQ(r.err, "nitrate-mod: big.wav: file size limit reached\n");
    EXPECT_EQ(leftovers(), std::vector<std::string>{});
}

TEST_F(Tool, InputThatIsNoRegularFileIsRefusedAtOnce) {
    // A FIFO nobody writes to, an endless device, an empty device and a socket:
    // none may block or fill the memory. Run under a memory limit so that a
    // tool reading /dev/zero to the end fails quickly instead of exhausting it.
    ASSERT_EQ(mkfifo((dir / "pipe.mod").c_str(), 0600), 0);
    const int sock = socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(sock, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    const std::string sock_path = (dir / "sock.mod").string();
    ASSERT_LT(sock_path.size(), sizeof addr.sun_path);
    std::strcpy(addr.sun_path, sock_path.c_str());
    ASSERT_EQ(bind(sock, reinterpret_cast<sockaddr *>(&addr), sizeof addr), 0);
    const struct {
        const char *input;
        const char *kind;
    } cases[] = {
        {"pipe.mod", "a FIFO"},
        {"/dev/zero", "a device"},
        {"/dev/null", "a device"},
        {"sock.mod", "a socket"},
    };
    for (const auto &c : cases) {
        for (const char *command : {"info", "render"}) {
            SCOPED_TRACE(std::string(command) + " " + c.input);
            std::vector<std::string> argv = {kTool, command, c.input};
            if (std::string(command) == "render") argv.push_back("out.wav");
            ts::run_options options;
            options.cwd = dir.string();
            options.shell_prefix = memory_limit(1000000);
            ts::child_process child = ts::start_program(argv, options);
            int status = 0;
            const bool ended = wait_or_kill(child, status);
            ts::run_result r = ts::finish_program(child);
            ASSERT_TRUE(ended) << "still running after a minute";
            r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            EXPECT_EQ(r.status, 1) << r.err;
            EXPECT_EQ(lines(r.err), 1) << r.err;
            EXPECT_EQ(r.err.rfind("nitrate-mod: " + std::string(c.input) + ": is " + c.kind, 0), 0u)
                << r.err;
            EXPECT_NE(r.err.find("not a module file"), std::string::npos) << r.err;
            EXPECT_FALSE(fs::exists(dir / "out.wav"));
        }
    }
    close(sock);
}

TEST_F(Tool, InputLongerThanAnyModuleIsRefusedBeforeItIsRead) {
    // The largest module: the 1084-byte header, 128 patterns of 64 rows at 32
    // channels of 4-byte cells, and 31 samples of 65535 words each.
    const uint64_t bound = 1084 + 128ull * 64 * 32 * 4 + 31ull * 65535 * 2;
    ASSERT_EQ(bound, 5112830u);
    std::vector<uint8_t> bytes = build_mod(module);
    bytes.resize(bound, 0); // a valid module padded to exactly the bound still loads
    write_all(dir / "largest.mod", bytes);
    bytes.push_back(0);
    write_all(dir / "over.mod", bytes);
    // 200 MB with a valid header, sparse: reading it whole would pass the
    // memory limit the tool runs under here.
    write_all(dir / "huge.mod", build_mod(module));
    fs::resize_file(dir / "huge.mod", 200u << 20);

    const ts::run_result fits = run("info largest.mod");
    EXPECT_EQ(fits.status, 0) << fits.err;
    const struct {
        const char *file;
        uint64_t size;
    } cases[] = {{"over.mod", bound + 1}, {"huge.mod", 200u << 20}};
    for (const auto &c : cases) {
        for (const char *command : {"info", "render"}) {
            SCOPED_TRACE(std::string(command) + " " + c.file);
            std::vector<std::string> args = {command, c.file};
            if (std::string(command) == "render") args.push_back("out.wav");
            ts::run_options limited;
            limited.shell_prefix = memory_limit(150000);
            const ts::run_result r = run(args, "", limited);
            EXPECT_EQ(r.status, 1) << r.err;
            EXPECT_EQ(r.err, "nitrate-mod: " + std::string(c.file) + ": file of " +
                                 std::to_string(c.size) + " bytes is longer than the " +
                                 std::to_string(bound) + " bytes any module can have\n");
            EXPECT_FALSE(fs::exists(dir / "out.wav"));
        }
    }
}

TEST_F(Tool, OutputLinksAreWrittenThrough) {
    ASSERT_EQ(run("render song.mod plain.wav").status, 0);
    const std::string expected = read_all(dir / "plain.wav");
    ASSERT_GT(expected.size(), 44u);
    fs::create_directory(dir / "real");

    struct link_case {
        const char *link;
        std::string target; // what the link holds
        fs::path resolved;  // where the render must land
    };
    const std::vector<link_case> links = {
        {"rel.wav", "real/old.wav", dir / "real/old.wav"},
        {"abs.wav", (dir / "real/abs-target.wav").string(), dir / "real/abs-target.wav"},
        {"dangling.wav", "real/new.wav", dir / "real/new.wav"},
        {"chain.wav", "rel.wav", dir / "real/old.wav"},
    };
    ts::write_file((dir / "real/old.wav").string(), "old contents");
    ts::write_file((dir / "real/abs-target.wav").string(), "old contents");
    for (const link_case &c : links) fs::create_symlink(c.target, dir / c.link);
    for (const link_case &c : links) {
        SCOPED_TRACE(c.link);
        const ts::run_result r = run({"render", "song.mod", c.link});
        ASSERT_EQ(r.status, 0) << r.err;
        const bool still_a_link = fs::is_symlink(dir / c.link);
        EXPECT_TRUE(still_a_link) << "the link was replaced";
        if (still_a_link) {
            EXPECT_EQ(fs::read_symlink(dir / c.link).string(), c.target);
        }
        EXPECT_TRUE(read_all(c.resolved) == expected);
    }
    EXPECT_EQ(ts::list_dir((dir / "real").string()),
              (std::vector<std::string>{"abs-target.wav", "new.wav", "old.wav"}));
    EXPECT_EQ(leftovers({"plain.wav", "real", "rel.wav", "abs.wav", "dangling.wav", "chain.wav"}),
              std::vector<std::string>{});
}

TEST_F(Tool, OutputPlacesThatAreNoFileAtAll) {
    ASSERT_EQ(run("render song.mod plain.wav").status, 0);
    const std::string expected = read_all(dir / "plain.wav");
    ASSERT_GT(expected.size(), 44u);
    fs::create_directory(dir / "real");

    // A FIFO with a reader: written in place, still a FIFO afterwards.
    ASSERT_EQ(mkfifo((dir / "fifo.wav").c_str(), 0600), 0);
    ts::run_options to_file;
    to_file.stdout_path = (dir / "real/from-fifo.bin").string();
    ts::child_process reader =
        ts::start_program({"/bin/cat", (dir / "fifo.wav").string()}, to_file);
    const ts::run_result r = run("render song.mod fifo.wav");
    EXPECT_EQ(r.status, 0) << r.err;
    int status = 0;
    const bool reader_done = wait_or_kill(reader, status); // killed: the FIFO was never written
    ts::finish_program(reader);
    EXPECT_TRUE(reader_done) << "nothing was written into the FIFO";
    EXPECT_TRUE(fs::is_fifo(dir / "fifo.wav")) << "the FIFO was replaced";
    EXPECT_TRUE(read_all(dir / "real/from-fifo.bin") == expected);

    // Standard output named by its path while it is a pipe: written through the name.
    const std::string piped = ts::shell_output("cd '" + dir.string() + "' && '" + kTool +
                                               "' render song.mod /dev/stdout | cat");
    EXPECT_TRUE(piped == expected) << "got " << piped.size() << " bytes through /dev/stdout";

    // A device node (only the superuser may make one): written in place, never
    // replaced by a file. The node made here is a second /dev/null.
    if (geteuid() == 0 && mknod((dir / "null.wav").c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0) {
        const ts::run_result d = run("render song.mod null.wav");
        EXPECT_EQ(d.status, 0) << d.err;
        struct stat st;
        ASSERT_EQ(lstat((dir / "null.wav").c_str(), &st), 0);
        EXPECT_TRUE(S_ISCHR(st.st_mode)) << "the device node was replaced";
    }
    EXPECT_EQ(leftovers({"plain.wav", "real", "fifo.wav", "null.wav"}), std::vector<std::string>{});
}

TEST_F(Tool, FewerPassesThanAskedAreNamed) {
    // Speed 0 at row 16 of position 1: the song stands still in its first pass.
    mod_desc still = module;
    still.patterns[1].set(16, 3, mod_fx(0xF, 0x00));
    write_all(dir / "still.mod", build_mod(still));
    const struct {
        const char *args;
        const char *note; // expected on standard error, or "" for nothing
    } cases[] = {
        {"render still.mod --loops 3 a.wav",
         "nitrate-mod: still.mod: note: rendered 1 of the 3 passes asked: the speed becomes 0 "
         "and the song stands still\n"},
        {"render still.mod --loops 2 b.wav",
         "nitrate-mod: still.mod: note: rendered 1 of the 2 passes asked: the speed becomes 0 "
         "and the song stands still\n"},
        {"render still.mod c.wav", ""},
        {"render still.mod --seconds 3 d.wav", ""},
        {"render song.mod --loops 2 e.wav", ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.args);
        const ts::run_result r = run(c.args);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, c.note);
    }
    // The passes that were rendered are all there is: as long as one pass.
    EXPECT_TRUE(read_all(dir / "a.wav") == read_all(dir / "c.wav"));
}

// Channels 0 and 1 panned hard left (E80) play a looped sample that holds 120
// at channel volume 64 for the whole render. Each adds 120 x gain to the left
// sample, gain = 255 x main x 64 / 8064 truncated, and nothing to the right:
//   main 64: gain 129, sum 30960 (fits 16 bits)
//   main 67: gain 135, sum 32400 (fits; the largest volume that does)
//   main 68: gain 137, sum 32880 (wraps to 32880 - 65536 = -32656)
//   main 72: gain 145, sum 34800 (wraps to -30736)
mod_desc loud_left() {
    mod_desc m;
    m.order = {0};
    m.patterns.resize(1);
    m.patterns[0].set(0, 0, mod_note(24, 1, 0xE, 0x80));
    m.patterns[0].set(0, 1, mod_note(24, 1, 0xE, 0x80));
    // The loop (bytes 0..511) never reaches the sample's end, so every byte read is 120.
    m.samples.push_back(mod_sample_loop(std::vector<int8_t>(1024, 120), 0, 512, 64));
    return m;
}

TEST_F(Tool, WrapsOfTheMixAreCountedAndKept) {
    write_all(dir / "loud.mod", build_mod(loud_left()));
    const struct {
        int volume;
        int16_t left; // every left sample of the render
        const char *warning;
    } cases[] = {
        {64, 30960, ""},
        {67, 32400, ""},
        {68, -32656,
         "nitrate-mod: loud.mod: warning: the mix passed the 16-bit range and wrapped around in "
         "44100 samples (clicks); --volume 67 renders without wrapping\n"},
        {72, -30736,
         "nitrate-mod: loud.mod: warning: the mix passed the 16-bit range and wrapped around in "
         "44100 samples (clicks); --volume 67 renders without wrapping\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE("--volume " + std::to_string(c.volume));
        const ts::run_result r = run({"render", "loud.mod", "--seconds", "1", "--volume",
                                      std::to_string(c.volume), "out.wav"});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, c.warning);
        // One second, every left sample as the sum wrapped, every right one silent.
        const ts::wav_file w = ts::parse_wav(read_all(dir / "out.wav"));
        ASSERT_EQ(w.data.size(), 4u * 44100);
        std::vector<int16_t> samples(w.data.size() / 2);
        std::memcpy(samples.data(), w.data.data(), w.data.size());
        int wrong = 0;
        for (size_t i = 0; i < samples.size(); ++i)
            wrong += samples[i] != (i % 2 == 0 ? c.left : 0);
        EXPECT_EQ(wrong, 0);
    }
}

TEST_F(Tool, ProgressBarOnlyOnATerminal) {
    // `script` runs the tool on a pseudo-terminal and copies what it shows.
    if (std::system("command -v script > /dev/null 2>&1") != 0)
        GTEST_SKIP() << "no script(1) to provide a terminal";
    auto quoted = [](const std::string &text) {
        std::string q = "'";
        for (char c : text) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
        return q + "'";
    };
    const std::string cmd = "cd " + quoted(dir.string()) + " && script -qec " +
                            quoted(quoted(kTool) + " render song.mod tty.wav") +
                            " /dev/null > shown.txt 2>&1";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    const std::string shown = read_all(dir / "shown.txt");
    EXPECT_NE(shown.find("] 100%"), std::string::npos) << shown;
    EXPECT_NE(shown.find('\r'), std::string::npos);
    // Without a terminal: nothing (see RenderIsTheShowsCallbackPathAsWav).
}

TEST_F(Tool, CommandLineConventions) {
    struct cli_case {
        const char *args;
        int status;
        const char *in_out; // expected on standard output, or null
        const char *in_err; // expected on standard error, or null
    };
    const cli_case cases[] = {
        {"--help", 0, "usage: nitrate-mod info FILE.mod", nullptr},
        {"render --help", 0, "--loops N", nullptr},
        {"--version", 0, "nitrate-mod ", nullptr},
        {"", 2, nullptr, "missing command"},
        {"play song.mod", 2, nullptr, "unknown command 'play'"},
        {"render song.mod", 2, nullptr, "a module file and an output file"},
        {"render song.mod out.wav --fast", 2, nullptr, "unknown option '--fast'"},
        {"render song.mod out.wav --loops 0", 2, nullptr, "--loops"},
        {"render song.mod out.wav --loops two", 2, nullptr, "--loops"},
        {"render song.mod out.wav --volume 253", 2, nullptr, "--volume"},
        {"render song.mod out.wav --seconds -1", 2, nullptr, "--seconds"},
        {"render song.mod out.wav --seconds 2 --loops 2", 2, nullptr, "exclude"},
        {"info", 2, nullptr, "one module file"},
    };
    for (const cli_case &c : cases) {
        SCOPED_TRACE(c.args);
        const ts::run_result r = run(c.args);
        EXPECT_EQ(r.status, c.status);
        if (c.in_out != nullptr) {
            EXPECT_NE(r.out.find(c.in_out), std::string::npos) << r.out;
        }
        if (c.in_err != nullptr) {
            EXPECT_NE(r.err.find(c.in_err), std::string::npos) << r.err;
        }
        EXPECT_FALSE(fs::exists(dir / "out.wav"));
    }
}

TEST_F(Tool, EmbeddedModule) {
    const ts::run_result r = run("render --embedded --seconds 2 emb.wav");
#ifdef NITRATE_HAVE_EMBEDDED_MODULE
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string wav = read_all(dir / "emb.wav");
    ASSERT_EQ(wav.size(), 44 + 4u * 88200);
    EXPECT_NE(wav.find_first_not_of('\0', 44), std::string::npos); // it sounds
    // The built-in module renders exactly as its committed file does.
    const ts::run_result f =
        run({"render", NITRATE_EMBEDDED_MODULE_FILE, "--seconds", "2", "file.wav"});
    ASSERT_EQ(f.status, 0) << f.err;
    EXPECT_TRUE(read_all(dir / "file.wav") == wav);
#else
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("no embedded module"), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(dir / "emb.wav"));
#endif
}

} // namespace
