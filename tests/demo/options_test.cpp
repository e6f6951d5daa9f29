// The program's command line: old command lines keep their meaning, the new options parse, and
// WHEN is read as a music position or a time of the song, anything else refused.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "demo/options.h"
#include "demo/show.h"

namespace {

// Holds one call's outcome: whether parsing succeeded, the options it filled in, and the error
// text, which the refusal cases only check is not empty.
struct parsed {
    bool ok;
    show_options options;
    char error[200];
};

// Passes the vector's own size and data, so argv[0] is the program name as on a real command line,
// and the error buffer's full 200 bytes go along as its capacity.
parsed parse(std::vector<const char *> argv) {
    parsed p{};
    p.ok = show_parse_options(static_cast<int>(argv.size()), argv.data(), &p.options, p.error,
                              sizeof p.error);
    return p;
}

// Old command lines must parse and give exactly the display flags that show_display_flags gives
// for the same argv; stray words and unknown double-dash words are accepted here rather than
// refused.
TEST(Options, CommandLinesWithoutTheNewOptionsMeanWhatTheyMeant) {
    const std::vector<std::vector<const char *>> lines = {
        {"nitrate"},         {"nitrate", "-w"},      {"nitrate", "-w", "x"},
        {"nitratew", "foo"}, {"nitrate", "--bogus"}, {"nitrate", "--at-home"},
    };
    for (const auto &argv : lines) {
        const parsed p = parse(argv);
        ASSERT_TRUE(p.ok) << argv.back();
        EXPECT_EQ(p.options.display_flags,
                  show_display_flags(static_cast<int>(argv.size()), argv.data()))
            << argv.back();
        // Any one of these set would mean an old command line had changed its meaning.
        EXPECT_FALSE(p.options.at_given || p.options.maker || p.options.help);
    }
}

// Flags 2 come from -w or from a program name ending in w, as in show_display_flags; a stray word
// beside a new option, --at without WHEN and a position on row 64 (1764) are refused.
TEST(Options, TheNewOptions) {
    struct row {
        std::vector<const char *> argv;
        bool ok, help, maker, at, by_position;
        int32_t position;
        uint32_t ms;
        int flags;
    };
    const row rows[] = {
        {{"nitrate", "--help"}, true, true, false, false, false, 0, 0, 0},
        {{"nitrate", "--at", "1740"}, true, false, false, true, true, 1740, 0, 0},
        {{"nitrate", "--at=2:15.4", "-w"}, true, false, false, true, false, 0, 135400, 2},
        {{"nitratew", "--maker"}, true, false, true, false, false, 0, 0, 2},
        {{"nitrate", "-w", "--maker", "--at", "0:00.05"}, true, false, true, true, false, 0, 50, 2},
        {{"nitrate", "--maker", "x"}, false, false, false, false, false, 0, 0, 0}, // junk beside a new option
        {{"nitrate", "--at"}, false, false, false, false, false, 0, 0, 0}, // WHEN missing
        {{"nitrate", "--at", "1764"}, false, false, false, false, false, 0, 0, 0}, // no row 64
        {{"nitrate", "--at", "-5"}, false, false, false, false, false, 0, 0, 0},
    };
    for (const row &r : rows) {
        const parsed p = parse(r.argv);
        SCOPED_TRACE(r.argv.back());
        // The parser's error text goes into the failure message, so an unexpected refusal explains
        // itself.
        ASSERT_EQ(p.ok, r.ok) << p.error;
        if (!r.ok) {
            EXPECT_GT(std::strlen(p.error), 0u);
            continue;
        }
        EXPECT_EQ(p.options.help, r.help);
        EXPECT_EQ(p.options.maker, r.maker);
        EXPECT_EQ(p.options.at_given, r.at);
        EXPECT_EQ(p.options.display_flags, r.flags);
        // The WHEN fields are only compared when --at was given.
        if (!r.at) continue;
        EXPECT_EQ(p.options.at_by_position, r.by_position);
        if (r.by_position)
            EXPECT_EQ(p.options.at_position, r.position);
        else
            EXPECT_EQ(p.options.at_ms, r.ms);
    }
}

// Digits alone are a position whose row, the last two digits, must be below 64; M:SS with an
// optional one to three digit fraction is a time in ms, e.g. 2:15.4 is 120000 + 15000 + 400 =
// 135400 and 10:00.25 is 600250.
TEST(Options, WhenIsAPositionOrATimeAndNothingElse) {
    struct row {
        const char *text;
        bool ok, by_position;
        int32_t position;
        uint32_t ms;
    };
    const row rows[] = {
        {"0", true, true, 0, 0},
        {"63", true, true, 63, 0},
        {"1840", true, true, 1840, 0},
        {"64", false, false, 0, 0},
        {"1:05", true, false, 0, 65000},
        {"0:59.999", true, false, 0, 59999},
        {"2:15.4", true, false, 0, 135400},
        {"10:00.25", true, false, 0, 600250},
        {"1:60", false, false, 0, 0},
        {"1:5", true, false, 0, 65000},
        {"1:05.", false, false, 0, 0},
        {"1:05.1234", false, false, 0, 0},
        {":05", false, false, 0, 0},
        {"1:", false, false, 0, 0},
        {"", false, false, 0, 0},
        {"12a", false, false, 0, 0},
        {" 100", false, false, 0, 0},
        {"1:2:3", false, false, 0, 0},
        {"999999", false, false, 0, 0},
    };
    for (const row &r : rows) {
        bool by_position = false;
        // Starting values the parser must overwrite on success; by_position false and position -1
        // show a result that was never written.
        int32_t position = -1;
        uint32_t ms = 0;
        SCOPED_TRACE(r.text);
        ASSERT_EQ(show_parse_when(r.text, &by_position, &position, &ms), r.ok);
        if (!r.ok) continue;
        EXPECT_EQ(by_position, r.by_position);
        if (r.by_position)
            EXPECT_EQ(position, r.position);
        else
            EXPECT_EQ(ms, r.ms);
    }
}

// The usage text is only searched for each word, so the wording around them may change without
// breaking this test.
TEST(Options, TheHelpNamesEveryOptionAndTheMakersKeys) {
    const char *usage = show_usage();
    for (const char *word :
         {"--at WHEN", "--maker", "-w", "--help", "M:SS.s", "Pause", "PageUp", "Tab", "loop"})
        EXPECT_NE(std::strstr(usage, word), nullptr) << word;
}

} // namespace
