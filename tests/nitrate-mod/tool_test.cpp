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

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "player/random.h"
#include "player/replay.h"
#include "sync/engine.h"
#include "tests/support/fake_driver.h"
#include "tests/support/modbuilder.h"
#include "tools/nitrate-mod/modrender.h"

namespace fs = std::filesystem;

namespace {

const std::string kTool = NITRATE_MOD_PATH;

struct result {
    int status;
    std::string out;
    std::string err;
};

std::string read_all(const fs::path &p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void write_all(const fs::path &p, const std::vector<uint8_t> &bytes) {
    std::ofstream out(p, std::ios::binary);
    out.write(reinterpret_cast<const char *>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

std::string quoted(const std::string &s) {
    std::string q = "'";
    for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

uint64_t fnv1a(const std::string &bytes) {
    uint64_t h = 1469598103934665603ull;
    for (unsigned char c : bytes) {
        h ^= c;
        h *= 1099511628211ull;
    }
    return h;
}

std::vector<int8_t> wave(int n, int period, int amplitude) {
    std::vector<int8_t> d(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        d[static_cast<size_t>(i)] =
            static_cast<int8_t>((i % period) * 2 * amplitude / period - amplitude);
    return d;
}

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
    m.samples.push_back(mod_sample_loop(wave(512, 32, 90), 0, 512, 60));
    m.samples.push_back(mod_sample_data(wave(3000, 50, 100), 48, 3));
    m.samples.push_back(mod_sample_loop(wave(256, 16, 70), 128, 128, 64));
    return m;
}

class Tool : public ::testing::Test {
  protected:
    void SetUp() override {
        const std::string pattern =
            (fs::temp_directory_path() / "nitrate-mod-test-XXXXXX").string();
        std::vector<char> buf(pattern.begin(), pattern.end());
        buf.push_back('\0');
        ASSERT_NE(mkdtemp(buf.data()), nullptr);
        dir = buf.data();
        module = busy_song();
        write_all(dir / "song.mod", build_mod(module));
    }
    void TearDown() override {
        std::error_code ec;
        fs::permissions(dir, fs::perms::owner_all, fs::perm_options::add, ec);
        fs::remove_all(dir, ec);
    }

    // `as` goes before the program (for example a command that drops privileges).
    result run(const std::string &args, const std::string &as = "") {
        const fs::path out = dir / "stdout.txt";
        const fs::path err = dir / "stderr.txt";
        const std::string cmd = "cd " + quoted(dir.string()) + " && " + as + quoted(kTool) + " " +
                                args + " > " + quoted(out.string()) + " 2> " +
                                quoted(err.string()) + " < /dev/null";
        const int raw = std::system(cmd.c_str());
        result r{WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, read_all(out), read_all(err)};
        fs::remove(out);
        fs::remove(err);
        return r;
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

uint32_t u32_at(const std::string &s, size_t at) {
    return static_cast<uint32_t>(static_cast<unsigned char>(s[at])) |
           static_cast<uint32_t>(static_cast<unsigned char>(s[at + 1])) << 8 |
           static_cast<uint32_t>(static_cast<unsigned char>(s[at + 2])) << 16 |
           static_cast<uint32_t>(static_cast<unsigned char>(s[at + 3])) << 24;
}

TEST_F(Tool, RenderIsTheShowsCallbackPathAsWav) {
    const result r = run("render song.mod out.wav");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, ""); // no progress bar when standard error is not a terminal
    const std::string wav = read_all(dir / "out.wav");
    // One pass: position 0 at 125 bpm (64 rows), position 1 switches to 144 bpm
    // at row 32: 32 rows of 882-frame ticks and 32 of 765.
    const int64_t frames = 96 * 6 * 882 + 32 * 6 * 765;
    ASSERT_EQ(wav.size(), 44 + 4 * static_cast<size_t>(frames));
    EXPECT_EQ(wav.substr(0, 4), "RIFF");
    EXPECT_EQ(u32_at(wav, 4), wav.size() - 8);
    EXPECT_EQ(wav.substr(8, 8), "WAVEfmt ");
    EXPECT_EQ(u32_at(wav, 24), 44100u);
    EXPECT_EQ(u32_at(wav, 28), 44100u * 4);
    EXPECT_EQ(u32_at(wav, 40), 4 * static_cast<uint32_t>(frames));
    EXPECT_TRUE(wav.substr(44) == callback_path_pcm(module, frames));
    // Golden hash of the whole file: any change in timing or mixing shows here.
    // Re-derive after an intended change with:
    //   nitrate-mod render song.mod out.wav  (the module of busy_song())
    // and the FNV-1a 64 of out.wav, which this failure prints.
    EXPECT_EQ(fnv1a(wav), 0x36df17e431a3699eull) << std::hex << "fnv1a 0x" << fnv1a(wav);
}

TEST_F(Tool, LengthOptionsVolumeAndStandardOutput) {
    ASSERT_EQ(run("render song.mod one.wav").status, 0);
    const std::string one = read_all(dir / "one.wav");

    const result piped = run("render song.mod -");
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
    const result r = run("info song.mod");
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
    const result info = run("info cut.mod");
    ASSERT_EQ(info.status, 0) << info.err;
    EXPECT_NE(info.out.find("missing:     1000 bytes of sample data"), std::string::npos)
        << info.out;
    const result r = run("render cut.mod cut.wav");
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
        const result r = run(c.args);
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
    result r = run("info locked.mod", as);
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

TEST_F(Tool, AKilledRenderLeavesNoPartialFile) {
    // A long render to a file, stopped part way by SIGTERM.
    const std::string cmd =
        "cd " + quoted(dir.string()) + " && (" + quoted(kTool) +
        " render song.mod --seconds 20000 long.wav 2>/dev/null & pid=$!; "
        "sleep 0.3; kill -TERM $pid; wait $pid; echo $? > status.txt) 2>/dev/null";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    EXPECT_NE(read_all(dir / "status.txt"), "0\n");
    EXPECT_EQ(leftovers({"status.txt"}), std::vector<std::string>{});
}

TEST_F(Tool, ProgressBarOnlyOnATerminal) {
    // `script` runs the tool on a pseudo-terminal and copies what it shows.
    if (std::system("command -v script > /dev/null 2>&1") != 0)
        GTEST_SKIP() << "no script(1) to provide a terminal";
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
        const result r = run(c.args);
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
    const result r = run("render --embedded --seconds 2 emb.wav");
#ifdef NITRATE_HAVE_EMBEDDED_MODULE
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string wav = read_all(dir / "emb.wav");
    ASSERT_EQ(wav.size(), 44 + 4u * 88200);
    EXPECT_NE(wav.find_first_not_of('\0', 44), std::string::npos); // it sounds
    // The built-in module renders exactly as its committed file does.
    const result f = run(std::string("render ") + quoted(NITRATE_EMBEDDED_MODULE_FILE) +
                         " --seconds 2 file.wav");
    ASSERT_EQ(f.status, 0) << f.err;
    EXPECT_TRUE(read_all(dir / "file.wav") == wav);
#else
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("no embedded module"), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(dir / "emb.wav"));
#endif
}

} // namespace
