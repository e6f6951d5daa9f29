/*
 * Serialises a mod_desc into a byte image: a 1084-byte header, then each pattern at channels*256
 * bytes, then each sample's bytes back to back. mod_pattern_offset, mod_sample_offset and mod_size
 * compute that layout from the description alone, and build_mod places data with the same
 * functions, so offsets a test computes match the image. The cell helpers only pack raw values.
 */
#include "tests/support/modbuilder.h"

#include <stdexcept>

#include "player/tuning.h"

namespace {

// 20 title bytes plus 31 sample headers of 30 bytes reach 950; the song length and restart bytes,
// 128 order bytes and the 4-byte signature bring it to 1084.
constexpr size_t kHeaderSize = 1084;
constexpr size_t kSampleHeaderSize = 30;
constexpr size_t kTitleSize = 20;
constexpr size_t kNameSize = 22;
constexpr size_t kOrderSize = 128;

// Big-endian 16-bit store; higher bits of value are dropped, so 0x12345 writes 0x23, 0x45.
void put_word(std::vector<uint8_t> &out, size_t at, int value) {
    out[at] = static_cast<uint8_t>((value >> 8) & 0xFF);
    out[at + 1] = static_cast<uint8_t>(value & 0xFF);
}

// Header lengths count 16-bit words, rounding odd data up: 63 bytes give 32 words, so the sample
// occupies 64 bytes and its last byte stays zero.
int length_words(const mod_sample &s) {
    if (s.length_words_override >= 0) return s.length_words_override;
    return static_cast<int>((s.data.size() + 1) / 2);
}

} // namespace

mod_cell mod_period(int period, int sample, int effect, int param) {
    mod_cell c;
    c.period = static_cast<uint16_t>(period);
    c.sample = static_cast<uint8_t>(sample);
    c.effect = static_cast<uint8_t>(effect);
    c.param = static_cast<uint8_t>(param);
    return c;
}

mod_cell mod_note(int note_index, int sample, int effect, int param) {
    // Indexes tuning directly, so the bounds check keeps the lookup inside entries 0..83.
    if (note_index < 0 || note_index > 83) throw std::invalid_argument("note index out of 0..83");
    return mod_period(tuning[note_index], sample, effect, param);
}

mod_cell mod_fx(int effect, int param) {
    return mod_period(0, 0, effect, param);
}

mod_pattern &mod_pattern::set(int row, int channel, const mod_cell &cell) {
    if (row < 0 || row >= 64 || channel < 0 || channel >= 32)
        throw std::invalid_argument("pattern cell out of range");
    cells[row][channel] = cell;
    return *this;
}

std::vector<int8_t> saw_wave(int n, int period, int amplitude) {
    std::vector<int8_t> d(static_cast<size_t>(n));
    // Each run of period bytes ramps up from -amplitude in steps of 2*amplitude/period: period 4
    // with amplitude 100 gives -100, -50, 0, 50, then repeats.
    for (int i = 0; i < n; ++i)
        d[static_cast<size_t>(i)] =
            static_cast<int8_t>((i % period) * 2 * amplitude / period - amplitude);
    return d;
}

mod_sample mod_sample_data(std::vector<int8_t> data, int volume, int finetune) {
    mod_sample s;
    s.data = std::move(data);
    s.volume_byte = volume;
    s.finetune_byte = finetune;
    return s;
}

mod_sample mod_sample_loop(std::vector<int8_t> data, int start, int length, int volume) {
    mod_sample s = mod_sample_data(std::move(data), volume);
    // Bytes are halved into header words, so an odd start or length rounds down.
    s.repeat_start_words = start / 2;
    s.repeat_length_words = length / 2;
    return s;
}

size_t mod_pattern_offset(const mod_desc &desc, int pattern) {
    // Each pattern is 64 rows of channels four-byte cells; with 4 channels, pattern 1 starts at
    // 1084 + 1024 = 2108.
    return kHeaderSize + static_cast<size_t>(pattern) * static_cast<size_t>(desc.channels) * 256;
}

size_t mod_sample_offset(const mod_desc &desc, int sample_number) {
    // Samples start after the last pattern, and sample n adds the padded size of samples 1..n-1,
    // so passing one past the last sample gives the image end.
    size_t at = mod_pattern_offset(desc, static_cast<int>(desc.patterns.size()));
    for (int s = 1; s < sample_number; ++s)
        at += 2 * static_cast<size_t>(length_words(desc.samples[s - 1]));
    return at;
}

size_t mod_size(const mod_desc &desc) {
    return mod_sample_offset(desc, static_cast<int>(desc.samples.size()) + 1);
}

std::vector<uint8_t> build_mod(const mod_desc &desc) {
    if (desc.samples.size() > 31) throw std::invalid_argument("at most 31 samples");
    if (desc.signature.size() != 4) throw std::invalid_argument("signature must be 4 characters");
    if (desc.channels < 1 || desc.channels > 32) throw std::invalid_argument("channels 1..32");
    // Zero-filled, so unset title, name, order and pattern bytes, and any sample room beyond its
    // data, read as zero.
    std::vector<uint8_t> out(mod_size(desc) + 1,
                             0); // + the readable zero byte after the last sample

    for (size_t i = 0; i < desc.title.size() && i < kTitleSize; ++i)
        out[i] = static_cast<uint8_t>(desc.title[i]);
    for (size_t s = 0; s < desc.samples.size(); ++s) {
        const mod_sample &smp = desc.samples[s];
        const size_t h = kTitleSize + s * kSampleHeaderSize;
        for (size_t i = 0; i < smp.name.size() && i < kNameSize; ++i)
            out[h + i] = static_cast<uint8_t>(smp.name[i]);
        put_word(out, h + 22, length_words(smp));
        out[h + 24] = static_cast<uint8_t>(smp.finetune_byte);
        out[h + 25] = static_cast<uint8_t>(smp.volume_byte);
        put_word(out, h + 26, smp.repeat_start_words);
        put_word(out, h + 28, smp.repeat_length_words);
    }
    // Unused sample headers: repeat length 1 word, as trackers write them.
    for (size_t s = desc.samples.size(); s < 31; ++s)
        put_word(out, kTitleSize + s * kSampleHeaderSize + 28, 1);

    out[950] = static_cast<uint8_t>(
        desc.songlen_override >= 0 ? desc.songlen_override : static_cast<int>(desc.order.size()));
    out[951] = static_cast<uint8_t>(desc.restart);
    if (desc.order.size() > kOrderSize) throw std::invalid_argument("at most 128 positions");
    for (size_t i = 0; i < desc.order.size(); ++i)
        out[952 + i] = static_cast<uint8_t>(desc.order[i]);
    // Applied after the order list, so an entry with a low index overwrites an order byte already
    // written.
    for (const auto &e : desc.extra_order) out[952 + e.first] = static_cast<uint8_t>(e.second);
    for (int i = 0; i < 4; ++i) out[1080 + i] = static_cast<uint8_t>(desc.signature[i]);

    for (size_t p = 0; p < desc.patterns.size(); ++p) {
        const size_t base = mod_pattern_offset(desc, static_cast<int>(p));
        for (int r = 0; r < 64; ++r) {
            for (int c = 0; c < desc.channels; ++c) {
                const mod_cell &cell = desc.patterns[p].cells[r][c];
                uint8_t *b = &out[base + (static_cast<size_t>(r) * desc.channels + c) * 4];
                // Puts the sample in the high nibbles of bytes 0 and 2 and the period in 12 bits:
                // period 856 (0x358), sample 1 and effect 0xC give 03 58 1C, then param.
                b[0] = static_cast<uint8_t>((cell.sample & 0xF0) | ((cell.period >> 8) & 0x0F));
                b[1] = static_cast<uint8_t>(cell.period & 0xFF);
                b[2] = static_cast<uint8_t>(((cell.sample & 0x0F) << 4) | (cell.effect & 0x0F));
                b[3] = cell.param;
            }
        }
    }
    for (size_t s = 0; s < desc.samples.size(); ++s) {
        const mod_sample &smp = desc.samples[s];
        const size_t at = mod_sample_offset(desc, static_cast<int>(s) + 1);
        const size_t room = 2 * static_cast<size_t>(length_words(smp));
        // Copies at most the room the header declares, so an override shorter than data truncates
        // it and a longer one leaves zeros.
        for (size_t i = 0; i < smp.data.size() && i < room; ++i)
            out[at + i] = static_cast<uint8_t>(smp.data[i]);
    }
    return out;
}
