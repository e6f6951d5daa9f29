// Command line of nitrate-capture: formats from suffixes, values, refusals, output names.
#include <gtest/gtest.h>

#include <initializer_list>
#include <vector>

#include "tools/capture/options.h"

namespace {

// Prepends a program name as argv[0], so the given arguments reach capture_parse_args in the
// positions a real command line would put them.
bool parse(const std::vector<const char *> &args, capture_options *o, std::string *error) {
    std::vector<const char *> argv = {"nitrate-capture"};
    argv.insert(argv.end(), args.begin(), args.end());
    return capture_parse_args(static_cast<int>(argv.size()), argv.data(), o, error);
}

// Suffixes are matched without regard to case ("SHOW.Y4M"). A name with no suffix, or one ending
// in a slash, means a folder of PNG frames. An explicit --format or --preset decides even over an
// unknown suffix such as ".bin", and an agreeing pair of both is accepted.
TEST(CaptureOptions, FormatComesFromSuffixUnlessGiven) {
    const struct {
        std::vector<const char *> args;
        capture_format format;
    } cases[] = {
        {{"show.y4m"}, capture_format::y4m},
        {{"SHOW.Y4M"}, capture_format::y4m},
        {{"show.mkv"}, capture_format::archive},
        {{"show.mp4"}, capture_format::upload},
        {{"frames"}, capture_format::png_dir},
        {{"out.d/frames/"}, capture_format::png_dir},
        {{"v1.2/frames"}, capture_format::png_dir}, // a dot in a folder name is no suffix
        {{"x.bin", "--format", "y4m"}, capture_format::y4m},
        {{"x", "--preset", "upload"}, capture_format::upload},
        {{"x.mkv", "--preset", "archive", "--format", "archive"}, capture_format::archive},
    };
    // A fresh capture_options for each case, so no value from an earlier case can make a later one
    // pass.
    for (const auto &c : cases) {
        capture_options o;
        std::string error;
        ASSERT_TRUE(parse(c.args, &o, &error)) << c.args[0] << ": " << error;
        EXPECT_EQ(o.format, c.format) << c.args[0];
    }
}

TEST(CaptureOptions, ValuesAndDefaults) {
    capture_options o;
    std::string error;
    // 25 frames a second whatever the format: the show's own picture rate, each picture once.
    for (const char *out : {"frames/", "out.y4m", "out.mkv", "out.mp4"}) {
        capture_options d;
        ASSERT_TRUE(parse({out}, &d, &error)) << out << ": " << error;
        EXPECT_EQ(d.fps, 25) << out;
    }
    // The same o is parsed into again below, so each later check holds only if that parse sets the
    // fields it checks, whatever the earlier parse left there.
    ASSERT_TRUE(parse({"out.y4m"}, &o, &error));
    EXPECT_EQ(o.width, 1600);
    EXPECT_EQ(o.height, 1000);
    // -1 is what from and to hold when neither --from nor --to is given.
    EXPECT_EQ(o.from, -1);
    EXPECT_EQ(o.to, -1);

    ASSERT_TRUE(parse({"out.y4m", "--fps", "50", "--size", "640x400", "--from", "1000", "--to",
                       "1200", "--keys", "k.txt", "--contact-sheet", "c.png", "--quiet"},
                      &o, &error))
        << error;
    EXPECT_EQ(o.fps, 50);
    EXPECT_EQ(o.width, 640);
    EXPECT_EQ(o.height, 400);
    EXPECT_EQ(o.from, 1000);
    EXPECT_EQ(o.to, 1200);
    EXPECT_EQ(o.keys_file, "k.txt");
    EXPECT_EQ(o.contact_sheet, "c.png");
    EXPECT_TRUE(o.quiet);

    // 4:3 without a size takes the 4:3 default frame; with a size, the size stands.
    ASSERT_TRUE(parse({"out.y4m", "--aspect", "4:3"}, &o, &error));
    // Without --size, "--aspect 4:3" swaps the 1600x1000 default for 1440x1080; the explicit
    // 1920x1080 in the next parse is kept as given.
    EXPECT_EQ(o.width, 1440);
    EXPECT_EQ(o.height, 1080);
    ASSERT_TRUE(parse({"out.y4m", "--size", "1920x1080", "--aspect", "4:3"}, &o, &error));
    EXPECT_EQ(o.width, 1920);
    EXPECT_EQ(o.height, 1080);
}

// Every case must fail with a message that contains its reason and has no newline. "50x" fails
// like "24", so trailing characters reject the whole value. -1 is refused for --from although it
// is the default. --to equal to --from is refused. An mp4 needs even sides, so 641 fails.
TEST(CaptureOptions, RefusesWithOneLineReason) {
    const struct {
        std::vector<const char *> args;
        const char *reason; // a part of the message
    } cases[] = {
        {{}, "no output"},
        {{"a.y4m", "b.y4m"}, "more than one output"},
        {{"show.avi"}, "cannot tell the format"},
        {{"a.y4m", "--fps", "24"}, "not 25, 30, 50 or 60"},
        {{"a.y4m", "--fps", "50x"}, "not 25, 30, 50 or 60"},
        {{"a.y4m", "--fps"}, "needs a value"},
        {{"a.y4m", "--size", "1600"}, "not WIDTHxHEIGHT"},
        {{"a.y4m", "--size", "0x100"}, "not WIDTHxHEIGHT"},
        {{"a.y4m", "--size", "-5x100"}, "not WIDTHxHEIGHT"},
        {{"a.y4m", "--aspect", "3:2"}, "not 4:3"},
        {{"a.y4m", "--from", "164"}, "not a music position"},
        {{"a.y4m", "--from", "-1"}, "not a music position"},
        {{"a.y4m", "--from", "1200", "--to", "1200"}, "after --from"},
        {{"a.y4m", "--preset", "png"}, "unknown preset"},
        {{"a.y4m", "--format", "gif"}, "unknown format"},
        {{"a", "--format", "y4m", "--preset", "upload"}, "disagree"},
        {{"a.mp4", "--size", "641x400"}, "even"},
        {{"a.mkv", "--audio", "x.wav"}, "--audio only"},
        {{"a.y4m", "--bogus", "1"}, "unknown option"},
    };
    for (const auto &c : cases) {
        capture_options o;
        std::string error;
        EXPECT_FALSE(parse(c.args, &o, &error)) << c.reason;
        // On a mismatch, the whole message is shown to tell which case went wrong.
        EXPECT_NE(error.find(c.reason), std::string::npos) << "got: " << error;
        EXPECT_EQ(error.find('\n'), std::string::npos) << error;
    }
}

// For a file, the companions replace the video's suffix: dir/show.y4m gives dir/show.wav and
// dir/show.cues.txt. For a folder, the trailing slash is dropped and the companions go inside it.
// An mp4 has no separate audio path.
TEST(CaptureOptions, OutputNames) {
    capture_options o;
    std::string error;
    ASSERT_TRUE(parse({"dir/show.y4m"}, &o, &error));
    capture_paths p = capture_output_paths(o);
    EXPECT_EQ(p.video, "dir/show.y4m");
    EXPECT_EQ(p.audio, "dir/show.wav");
    EXPECT_EQ(p.cues, "dir/show.cues.txt");

    ASSERT_TRUE(parse({"frames/"}, &o, &error));
    p = capture_output_paths(o);
    EXPECT_EQ(p.video, "frames");
    EXPECT_EQ(p.audio, "frames/audio.wav");
    EXPECT_EQ(p.cues, "frames/cues.txt");

    ASSERT_TRUE(parse({"show.mp4"}, &o, &error));
    p = capture_output_paths(o);
    EXPECT_EQ(p.audio, ""); // in the video file
    EXPECT_EQ(p.cues, "show.cues.txt");

    // Names given with --audio and --cues are returned exactly as given, even a device such as
    // /dev/full.
    ASSERT_TRUE(parse({"show.y4m", "--audio", "/dev/full", "--cues", "c.txt"}, &o, &error));
    EXPECT_EQ(capture_output_paths(o).audio, "/dev/full");
    EXPECT_EQ(capture_output_paths(o).cues, "c.txt");
}

} // namespace
