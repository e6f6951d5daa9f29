// nitrate-capture run as a program on the real show: repeatable bit for bit, audio equal to
// the module renderer's, pictures paced as the show paces them, keys replayed, stretches and
// presets, and every failure one line with nothing left behind.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <png.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "tests/support/tool_support.h"

namespace {

// Paths of the two programs under test, taken from preprocessor macros; every run in this file
// starts one of them directly, with no shell in between.
const char *const kCapture = NITRATE_CAPTURE_BIN;
const char *const kModRender = NITRATE_MOD_BIN;

namespace ts = test_support;
using ts::exists;
using ts::run_result;
using ts::shell_output;

std::string slurp(const std::string &path) {
    return ts::read_file(path);
}

// Runs a program with arguments (no shell); `path_env` replaces PATH when not null.
run_result run(const std::vector<std::string> &args, const char *path_env = nullptr) {
    ts::run_options options;
    // Only PATH is replaced here. The failure test passes a directory that does not exist, so no
    // program can be found through PATH.
    if (path_env != nullptr) options.env.push_back(std::string("PATH=") + path_env);
    return ts::run_program(args, options);
}

// The pictures of a y4m file (4:2:0 or mono), as luma planes.
struct y4m_video {
    int width = 0, height = 0;
    std::vector<std::string> frames;
};

// Reads the header line up to the first newline and takes the W and H tokens from it. It then
// splits the rest into fixed-size frames and keeps only each frame's luma plane. Each frame header
// is taken to be the bare six bytes "FRAME" plus newline, with no parameters. The chroma planes
// are skipped, so comparisons in this file see brightness only.
y4m_video read_y4m(const std::string &bytes) {
    y4m_video v;
    const size_t nl = bytes.find('\n');
    if (nl == std::string::npos) return v;
    const std::string header = bytes.substr(0, nl);
    std::sscanf(std::strstr(header.c_str(), " W"), " W%d", &v.width);
    std::sscanf(std::strstr(header.c_str(), " H"), " H%d", &v.height);
    const bool mono = header.find("Cmono") != std::string::npos;
    const size_t luma = static_cast<size_t>(v.width) * v.height;
    // At 320x200 in 4:2:0, luma is 64000 bytes and the two chroma planes are 2 x 160 x 100 =
    // 32000, so each frame is 6 + 64000 + 32000 = 96006 bytes. Odd sizes round the chroma planes
    // up.
    const size_t frame = 6 + luma + (mono ? 0 : 2 * ((v.width + 1) / 2) * ((v.height + 1) / 2));
    // Only whole frames are collected; a trailing partial frame is dropped rather than read past
    // the end.
    for (size_t at = nl + 1; at + frame <= bytes.size(); at += frame)
        v.frames.push_back(bytes.substr(at + 6, luma));
    return v;
}

// WAV data bytes after the 44-byte header the capture writes.
std::string wav_data(const std::string &bytes) {
    return ts::parse_wav(bytes).data;
}

class CaptureProgram : public ::testing::Test {
  protected:
    // Each test gets its own fresh directory, so the directory listings below see only the files
    // that test made. TearDown deletes the directory again.
    void SetUp() override {
        dir_ = ts::make_temp_dir("capture-program");
        ASSERT_FALSE(dir_.empty());
    }
    void TearDown() override { ts::remove_tree(dir_); }
    std::string path(const std::string &name) const { return dir_ + "/" + name; }
    // The arguments are taken by value, so the caller's vector is left as it was. The output path
    // stays first, and --quiet is added last.
    run_result capture(std::vector<std::string> args) {
        args.insert(args.begin(), kCapture);
        args.push_back("--quiet");
        return run(args);
    }
    std::string dir_;
};

TEST_F(CaptureProgram, SameCommandTwiceGivesIdenticalFramesAudioAndCues) {
    for (const char *name : {"a", "b"}) {
        // Output paths differ only in their stem. The capture writes .wav and .cues.txt files
        // beside the .y4m under the same stem, and the checks below read them.
        const run_result r = capture({path(std::string(name) + ".y4m"), "--from", "1000", "--to",
                                      "1100", "--size", "320x200", "--fps", "25"});
        ASSERT_EQ(r.status, 0) << r.err;
    }
    const std::string a = slurp(path("a.y4m")), b = slurp(path("b.y4m"));
    ASSERT_FALSE(a.empty());
    // A boolean check keeps gtest from printing two whole videos when they differ.
    EXPECT_TRUE(a == b) << "video differs";
    EXPECT_TRUE(slurp(path("a.wav")) == slurp(path("b.wav"))) << "audio differs";
    EXPECT_EQ(slurp(path("a.cues.txt")), slurp(path("b.cues.txt")));

    // Audio is exactly frames x 44100 / 25 stereo frames.
    const y4m_video v = read_y4m(a);
    ASSERT_GT(v.frames.size(), 100u);
    // 44100 / 25 = 1764 stereo frames per picture, at 4 bytes each (two 16-bit channels). For
    // example, 101 pictures need 101 x 1764 x 4 = 712656 data bytes.
    EXPECT_EQ(wav_data(slurp(path("a.wav"))).size(), v.frames.size() * 1764 * 4);

    // The cue sheet covers the stretch only, from its first frame.
    std::istringstream cues(slurp(path("a.cues.txt")));
    std::string line;
    int lines = 0;
    long last_frame = -1;
    // Each cue line holds the frame, a time token, the show time in ms and the position, separated
    // by tabs; lines starting with '#' are skipped. Frames must rise strictly and stay inside the
    // video, and positions must lie in [1000, 1100).
    while (std::getline(cues, line)) {
        if (line.empty() || line[0] == '#') continue;
        long frame = 0, show_ms = 0, position = 0;
        // %31s leaves room for the terminator in the 32-byte buffer.
        char time[32];
        ASSERT_EQ(
            std::sscanf(line.c_str(), "%ld\t%31s\t%ld\t%ld", &frame, time, &show_ms, &position), 4)
            << line;
        if (lines == 0) {
            EXPECT_EQ(frame, 0);
        }
        EXPECT_GT(frame, last_frame);
        EXPECT_LT(frame, static_cast<long>(v.frames.size()));
        EXPECT_GE(position, 1000);
        EXPECT_LT(position, 1100);
        last_frame = frame;
        ++lines;
    }
    EXPECT_GE(lines, 5); // 1000, 1012, 1032, 1042, 1044, 1056 at least
}

TEST_F(CaptureProgram, AudioEqualsTheModuleRendererOverTheWholeShow) {
    const run_result r = capture({path("show.y4m"), "--size", "320x200", "--fps", "25"});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string audio = wav_data(slurp(path("show.wav")));
    // Four bytes per stereo frame.
    const size_t frames = audio.size() / 4;
    // The whole show: about 145 s.
    EXPECT_GT(frames, 44100u * 130);
    EXPECT_LT(frames, 44100u * 160);
    // The audio length is a whole number of 25 fps pictures.
    EXPECT_EQ(frames % 1764, 0u);
    char seconds[32];
    // The module renderer is asked for exactly the same length. For example, 6394500 stereo frames
    // gives "145.000000".
    std::snprintf(seconds, sizeof seconds, "%.6f", frames / 44100.0);
    const run_result m =
        run({kModRender, "render", "--embedded", path("mod.wav"), "--seconds", seconds});
    ASSERT_EQ(m.status, 0) << m.err;
    const std::string reference = wav_data(slurp(path("mod.wav")));
    // Equal sizes are checked first, so indexing reference with first stays in range.
    ASSERT_EQ(reference.size(), audio.size());
    size_t first = 0;
    while (first < audio.size() && audio[first] == reference[first]) ++first;
    EXPECT_EQ(first, audio.size()) << "first difference at audio frame " << first / 4;
}

TEST_F(CaptureProgram, PicturesArePacedAsTheShowPacesThem) {
    // At 25 fps each presented picture fills exactly one frame, at 50 fps exactly two. The
    // film-wear noise changes every presented picture, so neighbours differ where and only
    // where a new picture begins. The first picture comes 40 ms after the music starts.
    for (int fps : {25, 50}) {
        const std::string out = path("p" + std::to_string(fps) + ".y4m");
        const run_result r =
            capture({out, "--to", "400", "--size", "320x200", "--fps", std::to_string(fps)});
        ASSERT_EQ(r.status, 0) << r.err;
        const y4m_video v = read_y4m(slurp(out));
        // 1 at 25 fps, 2 at 50 fps.
        const int per_picture = fps / 25;
        // 40 ms is frame 1 at 25 fps and frame 2 at 50 fps. Every frame before it must be all-zero
        // luma.
        const int first = per_picture; // frame at 40 ms
        ASSERT_GT(v.frames.size(), 200u);
        const std::string black(v.frames[0].size(), '\0');
        for (int g = 0; g < first; ++g) EXPECT_EQ(v.frames[g], black) << fps << " fps frame " << g;
        // At 50 fps, first = 2: frame 3 gives (3-2)%2 = 1, so it must equal frame 2, while frame 4
        // must differ from frame 3. ASSERT stops at the first frame that breaks the pattern.
        for (size_t g = first + 1; g < v.frames.size(); ++g) {
            const bool new_picture = (g - first) % per_picture == 0;
            ASSERT_EQ(v.frames[g] != v.frames[g - 1], new_picture) << fps << " fps frame " << g;
        }
    }
}

TEST_F(CaptureProgram, KeysAreReplayedAtTheirTimes) {
    // Escape at 2000 ms: the frame rendered then is the last, held for 40 ms.
    {
        // A key file holds one "milliseconds keyname" pair per line; '#' lines are comments.
        std::ofstream(path("esc.txt")) << "# end early\n2000 escape\n";
        const run_result r = capture(
            {path("esc.y4m"), "--keys", path("esc.txt"), "--size", "320x200", "--fps", "25"});
        ASSERT_EQ(r.status, 0) << r.err;
        // 2000 ms is frame 50 at 25 fps. With frames 0 to 50 that makes 51 pictures, and the audio
        // matches them exactly.
        EXPECT_EQ(read_y4m(slurp(path("esc.y4m"))).frames.size(), 51u); // 0 .. 2040 ms
        EXPECT_EQ(wav_data(slurp(path("esc.wav"))).size(), 51u * 1764 * 4);
    }
    // F4 (film strip for one frame) at 3010 ms: taken by the frame at 3040 ms; every frame
    // before is as without keys, that frame differs.
    std::ofstream(path("f4.txt")) << "3010 f4\n";
    ASSERT_EQ(
        capture({path("plain.y4m"), "--to", "100", "--size", "320x200", "--fps", "25"}).status, 0);
    ASSERT_EQ(capture({path("f4.y4m"), "--to", "100", "--keys", path("f4.txt"), "--size", "320x200",
                       "--fps", "25"})
                  .status,
              0);
    const y4m_video plain = read_y4m(slurp(path("plain.y4m"))),
                    keyed = read_y4m(slurp(path("f4.y4m")));
    ASSERT_EQ(plain.frames.size(), keyed.frames.size());
    ASSERT_GT(plain.frames.size(), 80u);
    // Frame 75 is at 3000 ms, before the key at 3010 ms, so frames 0 to 75 must match. Frame 76
    // (76 x 40 = 3040 ms) is the first to see the key.
    for (size_t g = 0; g < 76; ++g) ASSERT_EQ(plain.frames[g], keyed.frames[g]) << "frame " << g;
    EXPECT_NE(plain.frames[76], keyed.frames[76]);
}

TEST_F(CaptureProgram, ArchivePresetHoldsExactlyTheRawFramesAndSamples) {
    // The preset outputs depend on an ffmpeg on PATH, so the test is skipped without one.
    if (shell_output("command -v ffmpeg").empty()) GTEST_SKIP() << "ffmpeg is not installed";
    const std::vector<std::string> stretch = {"--from", "1600",    "--to",  "1612",
                                              "--size", "320x200", "--fps", "25"};
    std::vector<std::string> raw = {path("s.y4m")}, archive = {path("s.mkv")};
    raw.insert(raw.end(), stretch.begin(), stretch.end());
    archive.insert(archive.end(), stretch.begin(), stretch.end());
    ASSERT_EQ(capture(raw).status, 0);
    const run_result r = capture(archive);
    ASSERT_EQ(r.status, 0) << r.err;
    // Both runs share the stem s, so the second run writes s.wav and s.cues.txt again. Exactly
    // four names means the archive run made no extra files.
    EXPECT_EQ(ts::list_dir(dir_),
              (std::vector<std::string>{"s.cues.txt", "s.mkv", "s.wav", "s.y4m"}));
    const y4m_video v = read_y4m(slurp(path("s.y4m")));
    std::string luma;
    for (const std::string &f : v.frames) luma += f;
    ASSERT_FALSE(luma.empty());
    // The video is decoded to raw 8-bit gray and must equal the concatenated luma planes byte for
    // byte. Chroma is not compared.
    EXPECT_TRUE(shell_output("ffmpeg -v error -i " + path("s.mkv") +
                             " -map 0:v -f rawvideo -pix_fmt gray -") == luma);
    // The decoded audio, as raw 16-bit little-endian, must equal the WAV data bytes.
    EXPECT_TRUE(shell_output("ffmpeg -v error -i " + path("s.mkv") + " -map 0:a -f s16le -") ==
                wav_data(slurp(path("s.wav"))));
}

TEST_F(CaptureProgram, UploadPresetLastsAsLongAsItsFrames) {
    if (shell_output("command -v ffmpeg").empty()) GTEST_SKIP() << "ffmpeg is not installed";
    // No --fps is given, so the default rate applies.
    const run_result r = capture({path("u.mp4"), "--to", "100", "--size", "640x400"});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string probe =
        shell_output("ffprobe -v error -show_entries stream=codec_name,width,height,nb_frames,"
                     "sample_rate,duration -of default=nw=1 " +
                     path("u.mp4"));
    // ffprobe prints one key=value line per entry, so plain substring searches are enough.
    EXPECT_NE(probe.find("width=640"), std::string::npos) << probe;
    EXPECT_NE(probe.find("height=400"), std::string::npos) << probe;
    // The upload preset carries 48000 Hz audio, not the 44100 Hz of the raw output.
    EXPECT_NE(probe.find("sample_rate=48000"), std::string::npos) << probe;
    // Position 100 is reached 7.68 s in: 192 frames at the default 25 fps.
    EXPECT_NE(probe.find("nb_frames=192"), std::string::npos) << probe;
}

TEST_F(CaptureProgram, PngFramesAreTheRawFramesScaledFiveTimes) {
    const std::vector<std::string> stretch = {
        "--from", "400", "--to", "402", "--contact-sheet", path("sheet.png")};
    // An output path with no extension gives a directory of PNG frames. That run has no --size,
    // and the raw run uses 320x200 for comparison.
    std::vector<std::string> png = {path("frames")}, raw = {path("r.y4m"), "--size", "320x200"};
    png.insert(png.end(), stretch.begin(), stretch.end());
    // Only the first four stretch arguments (--from 400 --to 402) are copied, so just the PNG run
    // writes the contact sheet.
    raw.insert(raw.end(), stretch.begin(), stretch.begin() + 4);
    const run_result r = capture(png);
    ASSERT_EQ(r.status, 0) << r.err;
    ASSERT_EQ(capture(raw).status, 0);
    const y4m_video v = read_y4m(slurp(path("r.y4m")));
    ASSERT_GT(v.frames.size(), 2u);
    EXPECT_TRUE(exists(path("frames/audio.wav")));
    EXPECT_TRUE(exists(path("frames/cues.txt")));
    // Inside the frame directory, the audio and cues go to audio.wav and cues.txt instead of
    // sidecar files next to it.
    EXPECT_EQ(ts::list_dir(dir_),
              (std::vector<std::string>{"frames", "r.cues.txt", "r.wav", "r.y4m", "sheet.png"}));
    EXPECT_TRUE(slurp(path("frames/audio.wav")) == slurp(path("r.wav")));
    // The loop runs one index past the last frame to check that no extra PNG was written.
    for (size_t g = 0; g <= v.frames.size(); ++g) {
        char name[64];
        std::snprintf(name, sizeof name, "frames/frame_%06zu.png", g);
        if (g == v.frames.size()) {
            EXPECT_FALSE(exists(path(name))) << "one frame too many";
            break;
        }
        png_image image;
        std::memset(&image, 0, sizeof image);
        image.version = PNG_IMAGE_VERSION;
        ASSERT_TRUE(png_image_begin_read_from_file(&image, path(name).c_str())) << name;
        ASSERT_EQ(image.width, 1600u);
        ASSERT_EQ(image.height, 1000u);
        // Asks libpng to deliver 8-bit gray, so each pixel is one byte that can be compared with
        // luma.
        image.format = PNG_FORMAT_GRAY;
        std::vector<uint8_t> px(PNG_IMAGE_SIZE(image));
        ASSERT_TRUE(png_image_finish_read(&image, nullptr, px.data(), 0, nullptr));
        // Checks every 7th row and every 3rd column. Pixel (x, y) must equal luma (x/5, y/5); for
        // example, x = 1599, y = 994 maps to index 198 x 320 + 319.
        for (int y = 0; y < 1000; y += 7)
            for (int x = 0; x < 1600; x += 3)
                ASSERT_EQ(px[y * 1600 + x], static_cast<uint8_t>(v.frames[g][y / 5 * 320 + x / 5]))
                    << name << " at " << x << "," << y;
    }
    png_image sheet;
    std::memset(&sheet, 0, sizeof sheet);
    sheet.version = PNG_IMAGE_VERSION;
    ASSERT_TRUE(png_image_begin_read_from_file(&sheet, path("sheet.png").c_str()));
    // The contact sheet is only required to be wider than a single 320-wide frame.
    EXPECT_GT(sheet.width, 320u);
    png_image_free(&sheet);
}

TEST_F(CaptureProgram, FailuresAreOneLineAndLeaveNothingBehind) {
    std::ofstream(path("bad-keys.txt")) << "100 f9\n";
    // Each case pairs its arguments with a phrase that must appear in the error message.
    const struct {
        std::vector<std::string> args;
        const char *says;
    } cases[] = {
        {{path("x.y4m"), "--fps", "24"}, "--fps"},
        {{path("x.y4m"), "--size", "100x100"}, "smaller"},
        {{path("x.y4m"), "--keys", path("no-such-file")}, "cannot read"},
        {{path("x.y4m"), "--keys", path("bad-keys.txt")}, "unknown key 'f9'"},
        {{path("no-such-dir/x.y4m"), "--size", "320x200"}, "cannot create"},
        {{path("x.y4m"), "--size", "320x200", "--to", "50", "--audio", "/dev/full"},
         "No space left on device"},
        {{path("x.y4m"), "--size", "320x200", "--from", "1900"}, "nothing to capture"},
    };
    for (const auto &c : cases) {
        std::vector<std::string> args = {kCapture};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const run_result r = run(args);
        EXPECT_EQ(r.status, 1) << c.says << ": " << r.err;
        // Exactly one newline means the whole complaint is a single line.
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        EXPECT_EQ(r.err.rfind("nitrate-capture: ", 0), 0u) << r.err;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
        const std::vector<std::string> left = ts::list_dir(dir_);
        // Only the key file made at the start may remain after each failed run.
        EXPECT_TRUE(left.size() == 1 && left[0] == "bad-keys.txt")
            << left.back() << " left behind after: " << c.says;
    }
    // The presets need ffmpeg; without it on PATH, a clear line before any work.
    const run_result r = run({kCapture, path("y.mp4")}, "/nonexistent");
    // This runs before any output exists, so ffmpeg's absence must be reported without creating
    // y.mp4.
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_NE(r.err.find("ffmpeg was not found"), std::string::npos) << r.err;
    EXPECT_EQ(ts::list_dir(dir_), std::vector<std::string>{"bad-keys.txt"});
}

TEST_F(CaptureProgram, FullDiskIsOneLineAndLeavesNothing) {
    // A 1 MiB tmpfs in a private mount namespace: a real file system that fills up. Skipped
    // where unprivileged namespaces are not available.
    const std::string fs = path("small");
    // The mount point sits inside the test directory, so TearDown removes it even when the test is
    // skipped.
    mkdir(fs.c_str(), 0777);
    // unshare -rm maps the user to root in a new user namespace with a private mount namespace.
    // This probe checks that it works here.
    if (shell_output("unshare -rm true 2>/dev/null && echo yes") != "yes\n")
        GTEST_SKIP() << "no private mount namespace here";
    for (const char *out : {"x.y4m", "frames"}) {
        // Inside the namespace this mounts the 1 MiB tmpfs, runs the capture there, prints its
        // exit status and then lists what is left on the tmpfs. The shell's stderr is merged into
        // the output.
        const std::string result = shell_output(
            "unshare -rm sh -c 'mount -t tmpfs -o size=1m tmpfs " + fs + " && " + kCapture + " " +
            fs + "/" + out + " --size 320x200 --to 100 --quiet; echo \"exit $?\"; ls -A " + fs +
            "' 2>&1");
        EXPECT_NE(result.find("No space left on device"), std::string::npos) << result;
        // Two newlines are expected: the single error line and the "exit 1" line. An empty listing
        // adds none.
        EXPECT_EQ(std::count(result.begin(), result.end(), '\n'), 2) << "one message line:\n"
                                                                     << result;
        EXPECT_NE(result.find("exit 1\n"), std::string::npos) << result;
        // The output must end with "exit 1\n" (7 characters), which means ls printed no leftover
        // names.
        EXPECT_EQ(result.substr(result.size() - 7), "exit 1\n") << "files left behind:\n" << result;
    }
}

TEST_F(CaptureProgram, InterruptRemovesThePartialOutput) {
    // Stopped by each signal that ends a program by default, once frames are being written:
    // one line, 128 + the signal, and nothing left.
    for (int signo : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGUSR1}) {
        SCOPED_TRACE(strsignal(signo));
        // Runs in the background, writing a PNG frame directory.
        ts::child_process child = ts::start_program({kCapture, path("frames"), "--quiet"});
        // Polls until a hidden ".frames.partial-" directory holds frame_000010.png, that is, until
        // at least eleven frames have been written.
        const bool writing = ts::wait_until([&] {
            for (const std::string &n : ts::list_dir(dir_))
                if (n.rfind(".frames.partial-", 0) == 0 && exists(path(n + "/frame_000010.png")))
                    return true;
            return false;
        });
        kill(child.pid, signo);
        const run_result r = ts::finish_program(child);
        // writing is checked only after finish_program has collected the child, so the process is
        // ended even when no frames appeared.
        ASSERT_TRUE(writing) << "no frames were written: " << r.err;
        // For example, SIGINT (2) must give exit status 130.
        EXPECT_EQ(r.status, 128 + signo) << r.err;
        EXPECT_EQ(r.err, "nitrate-capture: interrupted; the partial output was removed\n");
        // The partial directory must be gone and nothing else left behind.
        EXPECT_EQ(ts::list_dir(dir_), std::vector<std::string>{});
    }
}

} // namespace
