#include "player/loader.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "player/tuning.h"
#include "sound/driver.h"

uint8_t pt_songlen;
int32_t pt_repstart;
uint8_t pt_order[kPtPositions];
char pt_modid[5];
int32_t pt_channels;
uint8_t pt_lastpattern;
pt_cell *pt_patterns[kPtPatterns];
int32_t pt_slen[kPtSamples];
int32_t pt_svol[kPtSamples];
int32_t pt_loops[kPtSamples];
int32_t pt_loope[kPtSamples];
uint8_t pt_finetune[kPtSamples];
const char *pt_errorstr = "";
size_t pt_missing_bytes;

namespace {

constexpr int kTitleSize = 20;
constexpr int kSignatureOffset = 1080;
constexpr int kSampleNameSize = 22;
constexpr int kSampleHeaders = 31;
constexpr int kMaxVolume = 64;
constexpr int kRestartLimit = 127; // restart bytes of 127 and more mean 0
constexpr int kCellSize = 4;
constexpr int kPatternBytesPerChannel = kPtRows * kCellSize; // 256
constexpr int kMaxSampleNumber = kPtSamples - 1;
constexpr int kLoopMinBytes = 2; // a repeat of one word (2 bytes) means "no loop"

struct modid_entry {
    const char *id;
    uint16_t channels;
};

// Searched in this order; "STOP" ends the table with 0 channels (not recognised).
constexpr modid_entry pt_modid_table[] = {
    {"2CHN", 2},  {"4CHN", 4},  {"M.K.", 4},  {"M!K!", 4},  {"FLT4", 4},  {"FLT8", 8},
    {"OCTA", 8},  {"6CHN", 6},  {"8CHN", 8},  {"10CH", 10}, {"12CH", 12}, {"14CH", 14},
    {"16CH", 16}, {"18CH", 18}, {"20CH", 20}, {"22CH", 22}, {"24CH", 24}, {"26CH", 26},
    {"28CH", 28}, {"30CH", 30}, {"32CH", 32}, {"STOP", 0},
};

// The read cursor over the image.
const unsigned char *rb_src;
int32_t rb_ofs;

unsigned read68kword() {
    unsigned v = (static_cast<unsigned>(rb_src[rb_ofs]) << 8) | rb_src[rb_ofs + 1];
    rb_ofs += 2;
    return v;
}

unsigned readbyte() {
    return rb_src[rb_ofs++];
}

void skipbytes(int n) {
    rb_ofs += n;
}

// The messages for refused headers are built into this buffer; pt_errorstr
// points at it (or at a fixed string) until the next failure.
char error_text[160];

const char *fail(const char *format, long a, long b = 0, long c = 0) {
    std::snprintf(error_text, sizeof error_text, format, a, b, c);
    return error_text;
}

// The header part of a load: skip the title; read the 31 sample headers
// (length, finetune, volume, repeat start and length); read the song length,
// the restart position and the 128 order entries; look the four signature
// bytes up in pt_modid_table for pt_channels. Returns the channel count, 0
// when the signature is unknown.
int read_header(const unsigned char *image) {
    rb_src = image;
    rb_ofs = 0;
    skipbytes(kTitleSize);
    for (int s = 1; s <= kSampleHeaders; ++s) {
        skipbytes(kSampleNameSize);
        pt_slen[s] = static_cast<int32_t>(read68kword() * 2);
        pt_finetune[s] = static_cast<uint8_t>(readbyte() & 0x0F);
        unsigned vol = readbyte();
        pt_svol[s] = vol > kMaxVolume ? kMaxVolume : static_cast<int32_t>(vol);
        pt_loops[s] = static_cast<int32_t>(read68kword() * 2);
        pt_loope[s] = static_cast<int32_t>(read68kword() * 2);
    }
    pt_songlen = static_cast<uint8_t>(readbyte());
    pt_repstart = static_cast<int32_t>(readbyte());
    if (pt_repstart >= kRestartLimit) pt_repstart = 0;
    for (uint8_t &o : pt_order) o = static_cast<uint8_t>(readbyte());
    for (int i = 0; i < 4; ++i) pt_modid[i] = static_cast<char>(readbyte());
    pt_modid[4] = 0;

    int i = 0;
    while (std::strcmp(pt_modid_table[i].id, "STOP") != 0 &&
           std::memcmp(pt_modid, pt_modid_table[i].id, 4) != 0)
        ++i;
    pt_channels = pt_modid_table[i].channels;
    return pt_channels;
}

// The song length and order entries must stay inside the 128-entry tables the
// replay engine indexes with them. Sets pt_errorstr and returns false otherwise.
bool check_song() {
    if (pt_songlen > kPtPositions) {
        pt_errorstr =
            fail("pt_takemod error: song length %ld is above %ld", pt_songlen, kPtPositions);
        return false;
    }
    for (int p = 0; p < kPtPositions; ++p) {
        if (pt_order[p] >= kPtPatterns) {
            pt_errorstr = fail("pt_takemod error: order entry %ld names pattern %ld, above %ld", p,
                               pt_order[p], kPtPatterns - 1);
            return false;
        }
    }
    return true;
}

uint8_t highest_pattern() {
    uint8_t last = 0;
    for (uint8_t o : pt_order)
        if (o > last) last = o;
    return last;
}

size_t pattern_bytes() {
    return static_cast<size_t>(pt_lastpattern + 1) * static_cast<size_t>(pt_channels) *
           kPatternBytesPerChannel;
}

// The body part of a load, after a good header: patterns 0 to the highest
// order entry converted in place, the samples that follow them registered with
// the driver table in sample order, and the channel count set.
int take_body(unsigned char *image) {
    pt_lastpattern = highest_pattern();
    unsigned char *cursor = image + kPtHeaderSize;
    for (int j = 0; j <= pt_lastpattern; ++j) {
        pt_patterns[j] = reinterpret_cast<pt_cell *>(cursor);
        pt_convertpattern(cursor);
        cursor += static_cast<size_t>(pt_channels) * kPatternBytesPerChannel;
    }
    for (int s = 1; s <= kSampleHeaders; ++s) {
        if (pt_slen[s] > 0) {
            sd_getsample(s, reinterpret_cast<const int8_t *>(cursor), pt_slen[s], pt_loops[s],
                         pt_loops[s] + pt_loope[s], pt_loope[s] > kLoopMinBytes ? 1 : 0);
            cursor += pt_slen[s];
        }
    }
    sd_setactivechannels(pt_channels);
    return 1;
}

// The sized loader's own copy of the module file.
std::vector<unsigned char> sized_image;

} // namespace

void pt_convertpattern(unsigned char *pattern) {
    const int cells = pt_channels * kPtRows;
    for (int i = 0; i < cells; ++i) {
        unsigned char *cell = pattern + i * kCellSize;
        const uint16_t period = static_cast<uint16_t>(((cell[0] & 0x0F) << 8) | cell[1]);
        int sample = (cell[0] & 0xF0) + (cell[2] >> 4);
        // The sample tables hold 31 samples: a cell naming a higher number
        // (only possible in a broken file) is read as naming none.
        if (sample > kMaxSampleNumber) sample = 0;
        const uint8_t effect = static_cast<uint8_t>(cell[2] & 0x0F);
        // Note search in row 0 whatever the sample's finetune: the first entry
        // the period reaches. Between two entries the higher note wins; 0 and
        // periods below 28 find none and give "no note".
        int note = 0;
        while (note < kTuningNoNote && period < tuning[note]) ++note;
        cell[0] = static_cast<uint8_t>(sample);
        cell[1] = static_cast<uint8_t>(note);
        cell[2] = effect;
    }
}

int pt_takemod(unsigned char *image) {
    pt_missing_bytes = 0;
    if (read_header(image) == 0) {
        pt_errorstr = "pt_takemod error: unknown module type!";
        return 0;
    }
    if (!check_song()) {
        pt_channels = 0;
        return 0;
    }
    return take_body(image);
}

int pt_takemod_sized(const unsigned char *bytes, size_t size) {
    pt_missing_bytes = 0;
    if (bytes == nullptr || size < static_cast<size_t>(kPtHeaderSize)) {
        pt_channels = 0;
        pt_errorstr =
            fail("pt_takemod error: file of %ld bytes is shorter than the %ld-byte header",
                 static_cast<long>(size), kPtHeaderSize);
        return 0;
    }
    if (read_header(bytes) == 0) {
        std::snprintf(
            error_text, sizeof error_text,
            "pt_takemod error: unknown module type! (signature bytes %02x %02x %02x %02x)",
            bytes[kSignatureOffset], bytes[kSignatureOffset + 1], bytes[kSignatureOffset + 2],
            bytes[kSignatureOffset + 3]);
        pt_errorstr = error_text;
        return 0;
    }
    if (pt_songlen == 0) {
        pt_channels = 0;
        pt_errorstr = "pt_takemod error: song length is 0";
        return 0;
    }
    if (!check_song()) {
        pt_channels = 0;
        return 0;
    }
    pt_lastpattern = highest_pattern();
    const size_t body = kPtHeaderSize + pattern_bytes();
    if (size < body) {
        pt_errorstr = fail("pt_takemod error: file of %ld bytes is shorter than its header and "
                           "patterns 0 to %ld (%ld bytes)",
                           static_cast<long>(size), pt_lastpattern, static_cast<long>(body));
        pt_channels = 0;
        return 0;
    }

    // Room for every sample the header names, and for every byte a loop can
    // reach: the mixer reads up to the loop end (loop start + length), which a
    // broken header may put past the sample's end. Plus one zero byte after all
    // of it, which a loop ending at the last sample's end reads.
    size_t samples_end = body;
    size_t reach = body;
    for (int s = 1; s <= kSampleHeaders; ++s) {
        if (pt_slen[s] <= 0) continue;
        size_t loop_end = static_cast<size_t>(pt_loops[s]) + static_cast<size_t>(pt_loope[s]);
        size_t sample_reach = samples_end + (loop_end > static_cast<size_t>(pt_slen[s])
                                                 ? loop_end
                                                 : static_cast<size_t>(pt_slen[s]));
        if (sample_reach > reach) reach = sample_reach;
        samples_end += static_cast<size_t>(pt_slen[s]);
    }
    if (samples_end > reach) reach = samples_end;
    sized_image.assign(reach + 1, 0);
    std::memcpy(sized_image.data(), bytes, size < reach ? size : reach);
    // Missing sample bytes load as silence (the zero fill).
    pt_missing_bytes = size < samples_end ? samples_end - size : 0;
    return take_body(sized_image.data());
}
