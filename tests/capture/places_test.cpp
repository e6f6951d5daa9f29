// Both tools, nitrate-mod and nitrate-capture, run as processes against one table of places:
// outputs that are inputs or each other by another name, staging names that are the user's,
// companion files beside streams, names another program could misread, streams, modes, long
// names, faults found before the work, and key files that are no regular file. Each row
// checks the exit status, the one line said, and that every file that was there before the
// run is as it was, apart from those the row expects to change.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "tests/support/modbuilder.h"
#include "tests/support/tool_support.h"

namespace {

namespace ts = test_support;

// What a folder holds, recursively, links not followed: name -> kind, mode and content.
using snapshot = std::map<std::string, std::string>;

void take(const std::string &root, const std::string &rel, snapshot *out) {
    for (const std::string &n : ts::list_dir(root + "/" + rel)) {
        const std::string name = rel.empty() ? n : rel + "/" + n;
        const std::string path = root + "/" + name;
        struct stat st;
        if (lstat(path.c_str(), &st) != 0) continue;
        std::string what = std::to_string(st.st_mode) + ":";
        if (S_ISLNK(st.st_mode)) {
            char link[4096];
            const ssize_t len = readlink(path.c_str(), link, sizeof link);
            what += std::string(link, len > 0 ? static_cast<size_t>(len) : 0);
        } else if (S_ISREG(st.st_mode)) {
            what += std::to_string(ts::fnv1a(ts::read_file(path)));
        }
        (*out)[name] = what;
        if (S_ISDIR(st.st_mode)) take(root, name, out);
    }
}

snapshot snap(const std::string &dir) {
    snapshot s;
    take(dir, "", &s);
    return s;
}

using dir_check = std::function<void(const std::string &dir)>;

struct place_row {
    place_row(const char *what_, std::string setup_, std::string command_, int status_,
              const char *says_, std::vector<std::string> created_ = {},
              std::vector<std::string> changed_ = {}, dir_check check_ = nullptr)
        : what(what_), setup(std::move(setup_)), command(std::move(command_)), status(status_),
          says(says_), created(std::move(created_)), changed(std::move(changed_)),
          check(std::move(check_)) {}
    const char *what;
    std::string setup;                // shell commands run in the test's folder first
    std::string command;              // shell command line; $MOD and $CAPTURE are the tools
    int status;                       // expected exit status
    const char *says;                 // a part of the one line on standard error ("" for none)
    std::vector<std::string> created; // names that must be new after the run, sorted
    std::vector<std::string> changed; // names that existed and may change
    dir_check check;                  // more to look at
};

const char kShort[] = " --size 320x200 --to 20 --quiet";

// A module whose sample data is cut short: the render warns about it once it is loaded, so a
// fault found only after loading shows as a second line.
std::vector<uint8_t> cut_module() {
    mod_desc m;
    m.order = {0};
    m.patterns.resize(1);
    m.patterns[0].set(0, 0, mod_note(24, 1));
    m.samples.push_back(mod_sample_data(std::vector<int8_t>(2000, 50), 64, 0));
    std::vector<uint8_t> bytes = build_mod(m);
    bytes.resize(bytes.size() - 1000);
    return bytes;
}

// One looped note for ever: a module that renders as long as asked.
void write_song(const std::string &path) {
    mod_desc song;
    song.order = {0};
    song.patterns.resize(1);
    song.patterns[0].set(0, 0, mod_note(24, 1));
    song.samples.push_back(mod_sample_loop(std::vector<int8_t>(64, 40), 0, 64, 64));
    const std::vector<uint8_t> bytes = build_mod(song);
    ts::write_file(path, bytes.data(), bytes.size());
}

class Places : public ::testing::Test {
  protected:
    void SetUp() override {
        dir_ = ts::make_temp_dir("places");
        ASSERT_FALSE(dir_.empty());
    }
    void TearDown() override { ts::remove_tree(dir_); }

    void run_row(const place_row &row) {
        SCOPED_TRACE(row.what);
        ts::remove_tree(dir_);
        ASSERT_EQ(mkdir(dir_.c_str(), 0700), 0);
        write_song(dir_ + "/song.mod");
        const std::vector<uint8_t> cut = cut_module();
        ts::write_file(dir_ + "/cut.mod", cut.data(), cut.size());
        ts::write_file(dir_ + "/k.txt", "100 f4\n");
        ts::run_options in_dir;
        in_dir.cwd = dir_;
        if (!row.setup.empty()) {
            ASSERT_EQ(ts::run_program({"/bin/sh", "-ec", row.setup}, in_dir).status, 0);
        }
        const snapshot before = snap(dir_);
        in_dir.env = {std::string("MOD=") + NITRATE_MOD_BIN,
                      std::string("CAPTURE=") + NITRATE_CAPTURE_BIN};
        const ts::run_result r = ts::run_program({"/bin/sh", "-c", row.command}, in_dir);
        const std::string said = r.err + r.out; // script(1) shows standard error on its output
        EXPECT_EQ(r.status, row.status) << said;
        if (*row.says != '\0') {
            EXPECT_NE(said.find(row.says), std::string::npos) << said;
            const std::string &line = r.err.empty() ? r.out : r.err;
            EXPECT_EQ(std::count(line.begin(), line.end(), '\n'), 1) << line;
        }
        const snapshot after = snap(dir_);
        std::vector<std::string> created;
        for (const auto &[name, what] : after) {
            const auto was = before.find(name);
            if (was == before.end()) {
                if (name.find('/') == std::string::npos) created.push_back(name);
                continue;
            }
            const bool may_change = std::find(row.changed.begin(), row.changed.end(), name) !=
                                    row.changed.end();
            EXPECT_TRUE(may_change || was->second == what) << name << " was changed";
        }
        for (const auto &[name, what] : before)
            EXPECT_TRUE(after.count(name) != 0) << name << " was removed";
        EXPECT_EQ(created, row.created);
        if (row.check) row.check(dir_);
    }

    std::string dir_;
};

bool have(const char *program) {
    return ts::shell_output(std::string("command -v ") + program).size() > 0;
}

// The data of a WAV file that starts at `at` of a file.
bool riff_at(const std::string &path, size_t at) {
    return ts::read_file(path).compare(at, 4, "RIFF") == 0;
}

TEST_F(Places, OutputThatIsAnInputOrAnotherOutput) {
    const place_row rows[] = {
        {"the module itself", "", "$MOD render song.mod song.mod", 1, "is the input song.mod"},
        {"the module by another spelling", "mkdir d", "$MOD render song.mod ./d/../song.mod", 1,
         "is the input"},
        {"the module by its absolute name", "", "$MOD render song.mod \"$PWD/song.mod\"", 1,
         "is the input"},
        {"a link to the module", "ln -s song.mod out.wav", "$MOD render song.mod out.wav", 1,
         "is the input"},
        {"the module read through a link to the output",
         "cp song.mod out.wav; ln -s out.wav in.mod", "$MOD render in.mod out.wav", 1,
         "is the input in.mod"},
        {"a hard link to the module", "ln song.mod hard.wav", "$MOD render song.mod hard.wav", 1,
         "is the input"},
        {"standard output appended to the module", "", "$MOD render song.mod - >> song.mod", 1,
         "-: is the input"},
        {"video and audio in one file", "", "$CAPTURE v.y4m --audio v.y4m" + std::string(kShort),
         1, "two outputs cannot share one file"},
        {"cue sheet over the key file", "",
         "$CAPTURE v.y4m --cues k.txt --keys k.txt" + std::string(kShort), 1,
         "is the input k.txt"},
        {"contact sheet over the key file by another spelling", "",
         "$CAPTURE v.y4m --keys k.txt --contact-sheet ./k.txt" + std::string(kShort), 1,
         "is the input"},
        {"audio beside the video over a hard link to the key file", "ln k.txt v.wav",
         "$CAPTURE v.y4m --keys k.txt" + std::string(kShort), 1, "v.wav: is the input"},
        {"audio named as the cue sheet beside the video", "",
         "$CAPTURE v.y4m --audio v.cues.txt" + std::string(kShort), 1, "two outputs"},
        {"audio where a PNG frame goes", "",
         "$CAPTURE fr --audio fr/frame_000003.png" + std::string(kShort), 1,
         "is where fr gets one of its own files"},
        {"cue sheet over the audio inside the folder", "",
         "$CAPTURE fr --cues ./fr/audio.wav" + std::string(kShort), 1, "two outputs"},
    };
    for (const place_row &row : rows) run_row(row);
}

TEST_F(Places, StagingNamesAreTheRunsOwn) {
    const place_row rows[] = {
        {"a user's folder named like a staging folder", "mkdir fr.partial; echo mine > fr.partial/a",
         "$CAPTURE fr" + std::string(kShort), 0, "", {"fr"}},
        {"a link named like a staging folder, to a user's folder",
         "mkdir keep; echo mine > keep/a; ln -s keep fr.partial",
         "$CAPTURE fr" + std::string(kShort), 0, "", {"fr"}},
        {"the frame folder is a link to an empty folder", "mkdir real; ln -s real fr",
         "$CAPTURE fr" + std::string(kShort), 0, "", {}, {"real"},
         [](const std::string &dir) {
             EXPECT_TRUE(ts::exists(dir + "/real/frame_000000.png"));
             EXPECT_TRUE(ts::exists(dir + "/real/audio.wav"));
         }},
    };
    for (const place_row &row : rows) run_row(row);
}

TEST_F(Places, CompanionFilesBesideStreams) {
    const place_row rows[] = {
        {"video into /dev/null by a link", "ln -s /dev/null v.y4m",
         "$CAPTURE v.y4m" + std::string(kShort), 0, "no audio file"},
        {"video into standard output by a link", "ln -s /dev/stdout v.y4m",
         "$CAPTURE v.y4m" + std::string(kShort) + " | cat > seen.y4m", 0, "no audio file",
         {"seen.y4m"}, {}, [](const std::string &dir) {
             EXPECT_EQ(ts::read_file(dir + "/seen.y4m").compare(0, 9, "YUV4MPEG2"), 0);
         }},
    };
    for (const place_row &row : rows) run_row(row);
}

TEST_F(Places, FfmpegGetsNamesAsFilesAndStreamsAsStreams) {
    if (!have("ffmpeg")) GTEST_SKIP() << "ffmpeg is not installed";
    auto holds_video = [](const char *name) {
        return [name](const std::string &dir) {
            const std::string probe = ts::shell_output(
                "ffprobe -v error -show_entries stream=codec_type -of csv=p=0 'file:" + dir + "/" +
                name + "'");
            EXPECT_NE(probe.find("video"), std::string::npos) << name << ": " << probe;
        };
    };
    const place_row rows[] = {
        {"a name with a protocol", "", "$CAPTURE file:x.mp4" + std::string(kShort), 0, "",
         {"file:x.cues.txt", "file:x.mp4"}, {}, holds_video("file:x.mp4")},
        {"a name with an unknown protocol", "", "$CAPTURE a:b.mkv" + std::string(kShort), 0, "",
         {"a:b.cues.txt", "a:b.mkv"}, {}, holds_video("a:b.mkv")},
        {"a name like an option", "", "$CAPTURE" + std::string(kShort) + " -- -dash.mp4", 0, "",
         {"-dash.cues.txt", "-dash.mp4"}, {}, holds_video("-dash.mp4")},
        // mp4 must seek back to its start: a FIFO is refused before the work, not left to
        // ffmpeg, which fails only once the frames come.
        {"mp4 into a FIFO", "mkfifo p",
         "cat p > /dev/null & timeout 60 $CAPTURE p --format upload" + std::string(kShort) +
             "; s=$?; wait; exit $s",
         1, "p: the upload preset writes mp4, which needs a file to seek in"},
        {"Matroska appended to a log through standard output", "echo log > log",
         "$CAPTURE /dev/stdout --format archive" + std::string(kShort) + " >> log", 0, "", {},
         {"log"}, [](const std::string &dir) {
             EXPECT_EQ(ts::read_file(dir + "/log").compare(0, 8, "log\n\x1a\x45\xdf\xa3"), 0);
         }},
    };
    for (const place_row &row : rows) run_row(row);
}

TEST_F(Places, StreamsAreWrittenAsTheStreamsTheyAre) {
    const place_row rows[] = {
        {"/dev/stdout appended to a log", "echo log > log",
         "$MOD render song.mod --seconds 1 /dev/stdout >> log", 0, "", {}, {"log"},
         [](const std::string &dir) {
             EXPECT_EQ(ts::read_file(dir + "/log").substr(0, 4), "log\n");
             EXPECT_TRUE(riff_at(dir + "/log", 4));
         }},
        {"/dev/fd/1 appended to a log", "echo log > log",
         "$MOD render song.mod --seconds 1 /dev/fd/1 >> log", 0, "", {}, {"log"},
         [](const std::string &dir) { EXPECT_TRUE(riff_at(dir + "/log", 4)); }},
        {"capture's /dev/stdout appended to a log", "echo log > log",
         "$CAPTURE /dev/stdout --format y4m --audio a.wav" + std::string(kShort) + " >> log", 0,
         "", {"a.wav"}, {"log"},
         [](const std::string &dir) {
             EXPECT_EQ(ts::read_file(dir + "/log").compare(0, 13, "log\nYUV4MPEG2"), 0);
         }},
        {"standard output a file deleted before the run", "",
         "exec > gone.wav; rm gone.wav; $MOD render song.mod --seconds 1 /dev/stdout", 0, ""},
    };
    for (const place_row &row : rows) run_row(row);
    if (!have("script")) GTEST_SKIP() << "no script(1) to provide a terminal";
    const place_row terminal[] = {
        {"WAV data to /dev/stdout on a terminal", "",
         "script -qec '$MOD render song.mod /dev/stdout' /dev/null", 1, "is a terminal"},
        {"WAV data to /dev/tty", "", "script -qec '$MOD render song.mod /dev/tty' /dev/null", 1,
         "is a terminal"},
        {"video to /dev/stdout on a terminal", "",
         "script -qec '$CAPTURE /dev/stdout --format y4m --audio a.wav" + std::string(kShort) +
             "' /dev/null",
         1, "is a terminal"},
    };
    for (const place_row &row : terminal) run_row(row);
}

TEST_F(Places, ReplacingKeepsTheModeAndNamesMayBeLong) {
    const std::string long_wav = std::string(251, 'w') + ".wav"; // 255 bytes
    const std::string long_y4m = std::string(246, 'v') + ".y4m"; // its cue sheet: 255 bytes
    const std::string long_stem = long_y4m.substr(0, 246);
    const place_row rows[] = {
        {"a private file replaced", "echo old > out.wav; chmod 600 out.wav",
         "$MOD render song.mod --seconds 1 out.wav", 0, "", {}, {"out.wav"},
         [](const std::string &dir) {
             struct stat st;
             ASSERT_EQ(stat((dir + "/out.wav").c_str(), &st), 0);
             EXPECT_EQ(st.st_mode & 0777, 0600u);
             EXPECT_TRUE(riff_at(dir + "/out.wav", 0));
         }},
        {"a read-only file", "echo old > out.wav; chmod 444 out.wav",
         "$MOD render song.mod --seconds 1 out.wav", 1, "out.wav: is read-only"},
        {"a read-only cue sheet", "echo old > v.cues.txt; chmod 444 v.cues.txt",
         "$CAPTURE v.y4m" + std::string(kShort), 1, "v.cues.txt: is read-only"},
        {"a name of 255 bytes", "", "$MOD render song.mod --seconds 1 " + long_wav, 0, "",
         {long_wav}},
        {"a video whose cue sheet has 255 bytes", "", "$CAPTURE " + long_y4m + kShort, 0, "",
         {long_stem + ".cues.txt", long_stem + ".wav", long_y4m}},
    };
    for (const place_row &row : rows) run_row(row);
}

TEST_F(Places, FaultsOfTheOutputAreFoundBeforeTheWork) {
    // cut.mod warns once it is loaded: a second line would show the work had begun.
    const place_row rows[] = {
        {"output in a missing folder", "", "$MOD render cut.mod nowhere/out.wav", 1,
         "nowhere/out.wav: cannot write"},
        {"a loop of links", "ln -s b.wav a.wav; ln -s a.wav b.wav", "$MOD render cut.mod a.wav", 1,
         "Too many levels of symbolic links"},
        {"an output that is the module", "", "$MOD render cut.mod cut.mod", 1, "is the input"},
    };
    for (const place_row &row : rows) run_row(row);
}

TEST_F(Places, KeyFilesAreRegularFilesOnly) {
    // Under a memory limit and a time limit: a tool that reads /dev/zero or waits on a FIFO
    // fails this instead of the machine.
#if defined(__SANITIZE_ADDRESS__)
    const std::string limits = "timeout 60 "; // its shadow memory needs a vast address space
#else
    const std::string limits = "ulimit -v 2000000; timeout 60 ";
#endif
    const place_row rows[] = {
        {"a FIFO", "mkfifo fifo.txt",
         limits + "$CAPTURE v.y4m --keys fifo.txt" + std::string(kShort), 1,
         "fifo.txt: is a FIFO or pipe, not a key file"},
        {"an endless device", "", limits + "$CAPTURE v.y4m --keys /dev/zero" + kShort, 1,
         "/dev/zero: is a device, not a key file"},
        {"a folder", "mkdir keys", limits + "$CAPTURE v.y4m --keys keys" + kShort, 1,
         "keys: is a directory, not a key file"},
        {"a key file longer than any", "head -c 1048577 /dev/zero | tr '\\0' ' ' > big.txt",
         limits + "$CAPTURE v.y4m --keys big.txt" + kShort, 1,
         "big.txt: file of 1048577 bytes is longer than the 1048576 bytes"},
    };
    for (const place_row &row : rows) run_row(row);
}

TEST_F(Places, ARunDoesNotReplaceWhatAnotherPutThereMeanwhile) {
    // Run A is held (SIGSTOP) once it stages its file; run B writes the same name meanwhile.
    // A, let go, must leave B's file alone and remove only its own staging file.
    write_song(dir_ + "/song.mod");
    ts::run_options in_dir;
    in_dir.cwd = dir_;
    // A short render can end before the poll sees its staging file on a busy machine: then
    // the run is let finish, its file removed, and a render four times as long tried.
    ts::child_process a;
    bool staged = false;
    for (int seconds = 120; !staged && seconds <= 1920; seconds *= 4) {
        a = ts::start_program(
            {NITRATE_MOD_BIN, "render", "song.mod", "--seconds", std::to_string(seconds), "out.wav"},
            in_dir);
        staged = ts::wait_until(
            [&] {
                for (const std::string &n : ts::list_dir(dir_))
                    if (n.find("out.wav.partial-") != std::string::npos) return true;
                return false;
            },
            5.0);
        if (staged) break;
        ts::finish_program(a);
        std::remove((dir_ + "/out.wav").c_str());
    }
    kill(a.pid, SIGSTOP);
    const ts::run_result b =
        ts::run_program({NITRATE_MOD_BIN, "render", "song.mod", "--seconds", "1", "out.wav"},
                        in_dir);
    kill(a.pid, SIGCONT);
    const ts::run_result r = ts::finish_program(a);
    ASSERT_TRUE(staged) << r.err;
    EXPECT_EQ(b.status, 0) << b.err;
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_EQ(r.err, "nitrate-mod: out.wav: something else was put there during the run; it "
                     "was left alone\n");
    EXPECT_EQ(ts::read_file(dir_ + "/out.wav").size(), 44u + 4 * 44100) << "B's file";
    EXPECT_EQ(ts::list_dir(dir_), (std::vector<std::string>{"out.wav", "song.mod"}));
}

// Stand-ins for ffmpeg, put first on PATH by the rows below: each drains both pipes (the video
// on 0, the audio on 3) like the real one, then does what the row needs. The last argument is
// the output as "file:NAME".
const char kFakeEncoders[] =
    "mkdir bin; fake() { printf '#!/bin/sh\\nfor a; do out=${a#file:}; done\\n%s\\n' \"$2\" > "
    "bin/$1; chmod +x bin/$1; }; "
    "drain='cat <&3 >/dev/null & cat >/dev/null; wait'; "
    // exits 0 after logging that the end of its file could not be written
    "fake liar \"$drain; printf 'mkv' > \\\"\\$out\\\"; echo 'Error writing trailer: No space "
    "left on device' >&2; exit 0\"; "
    // exits 0 silently over a Matroska file whose segment was never closed
    "fake unfinished \"$drain; printf '\\\\032\\\\105\\\\337\\\\243\\\\237' > \\\"\\$out\\\"; exit "
    "0\"; "
    // exits 0 having written nothing
    "fake silent \"$drain; exit 0\"; "
    // never reads its input
    "fake deaf 'exec sleep 600'; "
    // takes its input, then never exits (an output nobody reads); says where it stands
    "fake stuck \"$drain; echo \\$\\$ > stuck.pid; exec sleep 600\"; ";

// Runs the capture with one of the stand-ins as ffmpeg.
std::string with_encoder(const char *name, const std::string &args) {
    return std::string("mkdir -p enc; ln -sf ../bin/") + name +
           " enc/ffmpeg; PATH=$PWD/enc:$PATH NITRATE_STALL_SECONDS=2 timeout 60 $CAPTURE " + args +
           kShort;
}

// True for a process that is gone (or a zombie nobody reaped yet).
const char kGone[] = "gone() { st=$(cut -d' ' -f3 /proc/$1/stat 2>/dev/null); [ -z \"$st\" ] || [ "
                     "\"$st\" = Z ]; }; ";

TEST_F(Places, TheResultIsTrustedNotTheHelpersExitStatus) {
    const place_row rows[] = {
        {"an encoder that exits 0 after an error",
         std::string(kFakeEncoders) + "echo old > keep.mkv",
         with_encoder("liar", "keep.mkv"),
         1,
         "ffmpeg reported an error: Error writing trailer: No space left on device",
         {"enc"}},
        {"an encoder that exits 0 over an unclosed container",
         std::string(kFakeEncoders) + "echo old > keep.mkv",
         with_encoder("unfinished", "keep.mkv"),
         1,
         "keep.mkv: ffmpeg left the file unfinished",
         {"enc"}},
        {"an encoder that writes nothing and exits 0",
         std::string(kFakeEncoders),
         with_encoder("silent", "keep.mkv"),
         1,
         "keep.mkv: ffmpeg left the file unfinished",
         {"enc"}},
        {"nitrate-mod info into a full device", "", "$MOD info song.mod >/dev/full", 1,
         "standard output: cannot write: No space left on device"},
        {"nitrate-mod --help into a closed standard output", "", "$MOD --help >&-", 1,
         "standard output: cannot write: Bad file descriptor"},
        {"nitrate-mod --version into a full device", "", "$MOD --version >/dev/full", 1,
         "standard output: cannot write"},
        {"capture --help into a full device", "", "$CAPTURE --help >/dev/full", 1,
         "standard output: cannot write: No space left on device"},
        {"capture --version into a closed standard output", "", "$CAPTURE --version >&-", 1,
         "standard output: cannot write: Bad file descriptor"},
    };
    for (const place_row &row : rows) run_row(row);
    if (!have("ffmpeg")) GTEST_SKIP() << "ffmpeg is not installed";
    // The real ffmpeg under a file size limit: it logs the failed index and exits 0.
    run_row({"mp4 under a file size limit", "echo old > keep.mp4",
             "ulimit -f 100; timeout 120 $CAPTURE keep.mp4" + std::string(kShort), 1,
             "keep.mp4: File too large"});
}

TEST_F(Places, EveryWaitEndsAndASignalEndsTheRun) {
    const place_row rows[] = {
        {"an encoder that never reads",
         kFakeEncoders,
         with_encoder("deaf", "keep.mkv"),
         1,
         "ffmpeg took no input for 2 s and did no work",
         {"enc"}},
        {"an encoder that never finishes its file",
         kFakeEncoders,
         std::string(kGone) + with_encoder("stuck", "keep.mkv") +
             "; s=$?; p=$(cat stuck.pid); rm stuck.pid; gone $p || { kill $p; exit 99; }; exit $s",
         1,
         "ffmpeg did not finish its file for 2 s and did no work",
         {"enc"}},
        {"SIGTERM while the encoder finishes",
         std::string(kFakeEncoders) + "echo old > keep.mkv",
         std::string(kGone) +
             "mkdir enc; ln -s ../bin/stuck enc/ffmpeg; "
             "PATH=$PWD/enc:$PATH $CAPTURE keep.mkv" +
             kShort +
             " & c=$!; "
             "n=0; until [ -s stuck.pid ] || [ $n -gt 600 ]; do sleep 0.1; n=$((n+1)); done; "
             "kill -TERM $c; wait $c; s=$?; p=$(cat stuck.pid); rm stuck.pid; "
             "n=0; until gone $p || [ $n -gt 100 ]; do sleep 0.1; n=$((n+1)); done; "
             "gone $p || { kill $p; exit 99; }; exit $s",
         143,
         "interrupted; the partial output was removed",
         {"enc"}},
        // SIGKILL cannot be caught: the staging files stay, but the encoder must not.
        {"SIGKILL of the capture leaves no encoder",
         kFakeEncoders,
         std::string(kGone) +
             "mkdir enc; ln -s ../bin/stuck enc/ffmpeg; "
             "PATH=$PWD/enc:$PATH $CAPTURE keep.mkv" +
             kShort +
             " & c=$!; "
             "n=0; until [ -s stuck.pid ] || [ $n -gt 600 ]; do sleep 0.1; n=$((n+1)); done; "
             "kill -KILL $c; wait $c; p=$(cat stuck.pid); rm stuck.pid .keep.*partial-*; "
             "n=0; until gone $p || [ $n -gt 100 ]; do sleep 0.1; n=$((n+1)); done; "
             "gone $p || { kill $p; exit 99; }",
         0,
         "",
         {"enc"}},
        // A reader that opens the FIFO and never reads: the pipe fills, then nothing moves.
        {"nitrate-mod into a FIFO whose reader stopped", "mkfifo p",
         "sleep 30 < p & r=$!; NITRATE_STALL_SECONDS=2 timeout 60 $MOD render song.mod --seconds "
         "60 p; s=$?; kill $r; exit $s",
         1, "p: the reader took nothing for 2 s; stopped"},
        {"capture into a FIFO whose reader stopped", "mkfifo p",
         "sleep 30 < p & r=$!; NITRATE_STALL_SECONDS=2 timeout 60 $CAPTURE p --format y4m --audio "
         "/dev/null" +
             std::string(kShort) + "; s=$?; kill $r; exit $s",
         1, "p: the reader took nothing for 2 s; stopped"},
        // The audio beside the video goes into a FIFO nobody opens: the run waits in open(2)
        // once the video's staging file exists. Signalled until it ends (one signal could come
        // just before the wait).
        {"SIGTERM while waiting for a FIFO's reader", "mkfifo p",
         std::string(kGone) + "$CAPTURE v.y4m --audio p" + kShort +
             " & c=$!; "
             "n=0; until ls -a | grep -q partial || [ $n -gt 600 ]; do sleep 0.1; n=$((n+1)); "
             "done; until gone $c; do kill -TERM $c; sleep 0.2; done; wait $c",
         143, "interrupted; the partial output was removed"},
    };
    for (const place_row &row : rows) run_row(row);
}

TEST_F(Places, WhatTheFinalRenameNeedsIsTriedBeforeTheWork) {
    // cut.mod warns once it is loaded: a second line would show the work had begun.
    const place_row rows[] = {
        {"nitrate-mod into an empty name", "", "$MOD render cut.mod ''", 1,
         "'': an empty name is no file name"},
        {"capture's cue sheet into an empty name", "",
         "$CAPTURE v.y4m --cues ''" + std::string(kShort), 1,
         "--cues: '': an empty name is no file name"},
        {"capture's audio into an empty name", "",
         "$CAPTURE v.y4m --audio ''" + std::string(kShort), 1,
         "--audio: '': an empty name is no file name"},
    };
    for (const place_row &row : rows) run_row(row);

    const bool attributes = ts::shell_output("cd '" + dir_ +
                                             "' && touch t && chattr +a t 2>/dev/null && "
                                             "chattr -a t && echo yes; rm -f t") == "yes\n";
    if (attributes) {
        // Each command takes the marks off again, so that the folder can be removed.
        const place_row marked[] = {
            {"an append-only file", "echo old > o.wav; chattr +a o.wav",
             "$MOD render cut.mod o.wav; s=$?; chattr -a o.wav; exit $s", 1,
             "o.wav: is marked append-only (chattr +a)"},
            {"an immutable cue sheet", "echo old > v.cues.txt; chattr +i v.cues.txt",
             "$CAPTURE v.y4m" + std::string(kShort) + "; s=$?; chattr -i v.cues.txt; exit $s", 1,
             "v.cues.txt: is marked immutable (chattr +i)"},
            {"a file in an append-only folder", "mkdir f; echo old > f/o.wav; chattr +a f",
             "$MOD render cut.mod f/o.wav; s=$?; chattr -a f; exit $s", 1,
             "f/o.wav: its folder is marked append-only or immutable"},
        };
        for (const place_row &row : marked) run_row(row);
    }
    const bool mounts = ts::shell_output("cd '" + dir_ +
                                         "' && mkdir m && mount -t tmpfs -o "
                                         "size=1m tmpfs m 2>/dev/null && umount m && echo yes; "
                                         "rmdir m") == "yes\n";
    if (mounts)
        run_row({"a mount point as the PNG folder", "mkdir m",
                 "mount -t tmpfs -o size=1m tmpfs m; $CAPTURE m" + std::string(kShort) +
                     "; s=$?; umount m; exit $s",
                 1, "m: is a mount point"});
    const bool other_user = geteuid() == 0 && have("setpriv");
    if (other_user)
        run_row({"another user's file in a sticky folder",
                 "chmod 755 .; mkdir -m 1777 st; echo old > st/o.wav; chmod 666 st/o.wav",
                 "setpriv --reuid=65534 --regid=65534 --clear-groups $MOD render cut.mod "
                 "st/o.wav",
                 1, "st/o.wav: belongs to another user in a sticky folder"});
    if (!attributes || !mounts || !other_user)
        GTEST_SKIP() << "not tried here:" << (attributes ? "" : " file marks (chattr)")
                     << (mounts ? "" : " tmpfs mounts") << (other_user ? "" : " another user");
}

TEST_F(Places, LimitsOfTheSystemAreOneLine) {
    // A working folder deeper than PATH_MAX (22 names of 200 bytes; bash, since dash cannot
    // go there), removed by the command.
    const std::string into_deep =
        "bash -c 'top=$PWD; n=$(printf \"d%.0s\" $(seq 200)); for i in $(seq 22); do "
        "mkdir $n && cd $n || exit 7; done; cat \"$top/song.mod\" > song.mod; ln song.mod "
        "hard.wav; ";
    const place_row rows[] = {
        {"a new file in a folder deeper than PATH_MAX", "",
         into_deep + "$MOD render song.mod --seconds 1 new.wav; s=$?; test -s new.wav || s=9; "
                     "cd \"$top\"; rm -r d*; exit $s'",
         0, ""},
        {"a hard link of the input deeper than PATH_MAX", "",
         into_deep + "$MOD render song.mod --seconds 1 hard.wav; s=$?; cmp -s song.mod hard.wav "
                     "|| s=9; cd \"$top\"; rm -r d*; exit $s'",
         1, "hard.wav: is the input song.mod"},
#if !defined(__SANITIZE_ADDRESS__) // the sanitizers' runtimes need descriptors of their own
        {"few descriptors, Matroska into a FIFO",
         std::string(kFakeEncoders) + "mkfifo p",
         "mkdir enc; ln -s ../bin/deaf enc/ffmpeg; cat p > /dev/null & "
         "(ulimit -n 9; PATH=$PWD/enc:$PATH timeout 60 $CAPTURE p --format archive" +
             std::string(kShort) + "); s=$?; wait; exit $s",
         1,
         "ulimit -n, is too low",
         {"enc"}},
#endif
    };
    for (const place_row &row : rows) run_row(row);
#if !defined(__SANITIZE_ADDRESS__) // its shadow memory needs a vast address space
    const place_row memory[] = {
        {"capture under a low address space limit", "",
         "ulimit -v 100000; $CAPTURE big.y4m" + std::string(kShort) + " --size 8192x8192", 1,
         "out of memory"},
        // Limits from where the program cannot even be loaded (127) upwards: each run either
        // works, or says "out of memory" in one line; never an abort. Some limit must hit it.
        {"nitrate-mod under a range of address space limits",
         "head -c 4000000 /dev/zero | cat song.mod - > fat.mod",
         "seen=0; for v in $(seq 8000 500 40000); do "
         "s=$( (ulimit -v $v; $MOD info fat.mod >/dev/null 2>err; echo $?) ); case $s in "
         "0|127) ;; 1) grep -q '^nitrate-mod: out of memory' err && [ $(wc -l < err) = 1 ] "
         "|| exit 3; seen=1;; *) exit 4;; esac; done; rm err; [ $seen = 1 ]",
         0, ""},
    };
    for (const place_row &row : memory) run_row(row);
    if (!have("ffmpeg")) GTEST_SKIP() << "ffmpeg is not installed";
    // The encoder's own reason, not its generic last line.
    run_row({"a size the archive's encoder refuses", "",
             "ulimit -v 4000000; timeout 120 $CAPTURE big.mkv --size 8192x8192 --to 1 --quiet", 1,
             "Unsupported number 4 of slices"});
#endif
}

// A file that holds the one line of a refusal and nothing else (no data written there).
dir_check only_the_refusal(const char *name, const char *line) {
    return [name, line](const std::string &dir) {
        const std::string text = ts::read_file(dir + "/" + name);
        EXPECT_EQ(text.rfind(line, 0), 0u) << text;
        EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1) << text;
    };
}

TEST_F(Places, MessagesStayOutOfTheOutputsAndTheTerminal) {
    const place_row rows[] = {
        {"WAV to standard output, messages into the same file",
         "",
         "$MOD render cut.mod - >f.wav 2>&1",
         1,
         "",
         {"f.wav"},
         {},
         only_the_refusal("f.wav", "nitrate-mod: -: is also standard error")},
        {"WAV to /dev/stderr",
         "",
         "$MOD render cut.mod /dev/stderr 2>f.wav",
         1,
         "",
         {"f.wav"},
         {},
         only_the_refusal("f.wav", "nitrate-mod: /dev/stderr: is also standard error")},
        {"WAV and messages into one pipe",
         "",
         "$MOD render cut.mod - 2>&1 | cat > seen; grep -q 'is also standard error' seen "
         "&& ! grep -q RIFF seen",
         0,
         "",
         {"seen"}},
        {"video to standard output, messages into the same file",
         "",
         "$CAPTURE /dev/stdout --format y4m" + std::string(kShort) + " >f.y4m 2>&1",
         1,
         "",
         {"f.y4m"},
         {},
         only_the_refusal("f.y4m", "nitrate-capture: /dev/stdout: is also standard error")},
        {"a key file's text that drives a terminal",
         "printf 'zz\\033[2J\\033]0;owned\\a 1\\n' > e.txt",
         "$CAPTURE v.y4m --keys e.txt" + std::string(kShort), 1, "'zz\\x1b[2J\\x1b]0;owned\\x07'"},
        {"a module name with a newline", "", "$MOD render \"$(printf 'a\\nb.mod')\" out.wav", 1,
         "a\\x0ab.mod: "},
        {"an output name with an escape", "", "$MOD render cut.mod \"$(printf 'x\\033[2J/o.wav')\"",
         1, "x\\x1b[2J/o.wav: cannot write"},
        {"a key file name with a newline", "",
         "$CAPTURE v.y4m --keys \"$(printf 'k\\nk.txt')\"" + std::string(kShort), 1, "k\\x0ak.txt"},
        {"capture's '-' is standard output",
         "",
         "$CAPTURE - --format y4m" + std::string(kShort) + " | cat > seen.y4m",
         0,
         "no audio file is written",
         {"seen.y4m"},
         {},
         [](const std::string &dir) {
             EXPECT_EQ(ts::read_file(dir + "/seen.y4m").compare(0, 9, "YUV4MPEG2"), 0);
         }},
        {"capture's '-' as a PNG folder", "", "$CAPTURE -" + std::string(kShort), 1,
         "-: standard output takes one stream, not a folder of PNG frames"},
        {"capture's audio to '-'",
         "",
         "$CAPTURE v.y4m --audio -" + std::string(kShort) + " | cat > seen.wav",
         0,
         "",
         {"seen.wav", "v.cues.txt", "v.y4m"},
         {},
         [](const std::string &dir) { EXPECT_TRUE(riff_at(dir + "/seen.wav", 0)); }},
    };
    for (const place_row &row : rows) run_row(row);
}

TEST(CaptureVersion, IsAnsweredLikeTheModuleTools) {
    const ts::run_result r = ts::run_program({NITRATE_CAPTURE_BIN, "--version"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out.rfind("nitrate-capture ", 0), 0u) << r.out;
    EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 1) << r.out;
    const ts::run_result m = ts::run_program({NITRATE_MOD_BIN, "--version"});
    EXPECT_EQ(r.out.substr(r.out.find(' ')), m.out.substr(m.out.find(' '))) << "same version";
}

} // namespace
