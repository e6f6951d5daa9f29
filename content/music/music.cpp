// Writes the show's music module: synthesises the samples, lays out the
// composition and packs both into a 4-channel "M.K." module of a fixed size.
#include "content/assetgen.h"
#include "content/music/music.h"
#include "content/save.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace music {

// Maps a name to 12 × (octave + 1) + semitone: "C-3" gives 12 × 4 + 0 = 48, and "A#1" gives 12 × 2
// + 10 = 34.
int note_index(const char *name) {
    static const char *kNames = "C-C#D-D#E-F-F#G-G#A-A#B-";
    // Names that are not three characters long, or whose octave digit is outside 0..5, give -1.
    if (std::strlen(name) != 3 || name[2] < '0' || name[2] > '5') return -1;
    // kNames holds two characters per semitone, so pair k sits at offsets 2k and 2k+1.
    for (int k = 0; k < 12; ++k)
        if (name[0] == kNames[2 * k] && name[1] == kNames[2 * k + 1])
            return 12 * (name[2] - '0' + 1) + k;
    return -1;
}

double note_rate(const char *name) {
    // For "C-3" the period is 214, which gives kBaseRate.
    return 3546836.0 / note_period(note_index(name));
}

namespace {

void put16(std::vector<uint8_t> &img, size_t at, int v) {
    // Big-endian: the high byte comes first.
    img[at] = (uint8_t)(v >> 8);
    img[at + 1] = (uint8_t)v;
}

void put_text(std::vector<uint8_t> &img, size_t at, const std::string &s, size_t width) {
    // Pads with zero bytes, or cuts the text at width.
    for (size_t i = 0; i < width; ++i) img[at + i] = i < s.size() ? (uint8_t)s[i] : 0;
}

} // namespace

std::string pack_module(const mod_song &song, std::vector<uint8_t> &img) {
    // These checks guarantee that the layout below fills exactly kModuleBytes.
    if (song.samples.size() > kSampleSlots) return "too many samples";
    if (song.patterns.size() != kStoredPatterns) return "wrong number of patterns";
    if (song.order.empty() || song.order.size() > 128) return "bad song length";
    size_t data_bytes = 0;
    for (const mod_sample &s : song.samples) {
        // Lengths are stored in 16-bit words, so an odd byte count cannot be written.
        if (s.data.size() & 1 || s.data.size() > kMaxSampleBytes)
            return "sample " + s.name + " has a bad length";
        if (s.loop_length && s.loop_start + s.loop_length > (int)s.data.size())
            return "sample " + s.name + " loops past its end";
        data_bytes += s.data.size();
    }
    // The samples must fill the budget left after the header and the 18 patterns.
    if (data_bytes != (size_t)kSampleDataBytes)
        return "sample data is " + std::to_string(data_bytes) + " bytes, needs " +
               std::to_string(kSampleDataBytes);

    // Zero-filling leaves the unused slots with empty names and zero length.
    img.assign(kModuleBytes, 0);
    put_text(img, 0, song.title, 20);
    for (size_t i = 0; i < song.samples.size(); ++i) {
        const mod_sample &s = song.samples[i];
        // Each slot header is 30 bytes: a 22-byte name, the length in words, finetune, volume,
        // loop start and loop length in words.
        size_t at = 20 + 30 * i;
        put_text(img, at, s.name, 22);
        put16(img, at + 22, (int)s.data.size() / 2);
        img[at + 24] = 0; // finetune
        img[at + 25] = (uint8_t)s.volume;
        put16(img, at + 26, s.loop_length ? s.loop_start / 2 : 0);
        // A one-shot sample gets loop start 0 and loop length 1 word.
        put16(img, at + 28, s.loop_length ? s.loop_length / 2 : 1);
    }
    // The empty slots also get loop length 1.
    for (size_t i = song.samples.size(); i < kSampleSlots; ++i) put16(img, 20 + 30 * i + 28, 1);
    img[950] = (uint8_t)song.order.size();
    img[951] = 0; // restart position
    // The order table takes bytes 952..1079 (128 entries), so the signature starts at 1080.
    for (size_t i = 0; i < song.order.size(); ++i) img[952 + i] = (uint8_t)song.order[i];
    std::memcpy(&img[1080], "M.K.", 4);

    size_t at = kHeaderBytes;
    for (const mod_pattern &p : song.patterns) {
        for (int r = 0; r < kRows; ++r)
            for (int c = 0; c < kChannels; ++c) {
                const mod_cell &cell = p.cell[r][c];
                int period = cell.note >= 0 ? note_period(cell.note) : 0;
                // Cell bytes are: sample high nibble with period bits 8–11, period low byte,
                // sample low nibble with effect, then param.
                img[at] = (uint8_t)((cell.sample & 0xF0) | (period >> 8));
                img[at + 1] = (uint8_t)period;
                img[at + 2] = (uint8_t)(((cell.sample & 0x0F) << 4) | (cell.effect & 0x0F));
                img[at + 3] = (uint8_t)cell.param;
                at += 4;
            }
    }
    // Sample data follows the patterns, in slot order.
    for (const mod_sample &s : song.samples) {
        std::memcpy(&img[at], s.data.data(), s.data.size());
        at += s.data.size();
    }
    return at == (size_t)kModuleBytes ? "" : "layout does not add up";
}

} // namespace music

int assetgen_music(const char *outdir) {
    using namespace music;
    mod_song song;
    song.title = "nitrate";
    // Built with a zero-length drone first, only so that the other samples' sizes can be measured.
    song.samples = make_samples(0);
    // The drone fills what the other samples leave of the fixed sample budget.
    long rest = kSampleDataBytes;
    // kDrone - 1 because slot numbers start at 1.
    for (int i = 0; i < (int)song.samples.size(); ++i)
        if (i != kDrone - 1) rest -= (long)song.samples[i].data.size();
    // The drone must be even, at most 131070 bytes and at least 4 bytes.
    if (rest < 4 || rest > kMaxSampleBytes || (rest & 1)) {
        std::fprintf(stderr, "assetgen: the samples leave %ld bytes for the drone\n", rest);
        return 1;
    }
    song.samples[kDrone - 1] = make_drone((int)rest);
    compose(song);

    std::vector<uint8_t> img;
    std::string err = pack_module(song, img);
    if (!err.empty()) {
        std::fprintf(stderr, "assetgen: %s\n", err.c_str());
        return 1;
    }
    if (!assetgen_save(outdir, kModuleFile, img.data(), img.size())) return 1;
    std::printf("assetgen: wrote %s/%s (%zu bytes)\n", outdir, kModuleFile, img.size());
    return 0;
}
