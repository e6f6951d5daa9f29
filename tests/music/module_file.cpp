/*
 * Loads a module file's bytes and decodes its header: song length, restart byte, the 128-entry
 * order table, the four-byte signature and 31 sample headers. Each sample's data is sliced from
 * the bytes after the stored patterns, whose count is one more than the highest order entry;
 * ModuleFile::cell decodes one four-byte pattern cell on demand.
 */
#include "module_file.h"

#include <algorithm>
#include <fstream>
#include <iterator>

namespace music_test {

namespace {
int be16(const std::vector<uint8_t> &b, size_t at) {
    return b[at] << 8 | b[at + 1];
}
} // namespace

const RawCell ModuleFile::cell(int pattern, int row, int channel) const {
    size_t at = kHeaderBytes + (size_t)pattern * kPatternBytes + (row * kChannels + channel) * 4;
    RawCell c;
    // The sample number's high nibble comes from byte 0 and its low nibble from byte 2, e.g. bytes
    // 0x1F and 0x3C give sample 0x13.
    c.sample = (bytes[at] & 0xF0) | bytes[at + 2] >> 4;
    c.period = (bytes[at] & 0x0F) << 8 | bytes[at + 1];
    c.effect = bytes[at + 2] & 0x0F;
    c.param = bytes[at + 3];
    return c;
}

ModuleFile read_module(const char *path) {
    ModuleFile m;
    std::ifstream in(path, std::ios::binary);
    m.bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (m.bytes.size() < kHeaderBytes) {
        m.bytes.clear();
        return m;
    }
    const std::vector<uint8_t> &b = m.bytes;
    m.song_length = b[950];
    m.restart = b[951];
    for (int i = 0; i < 128; ++i) {
        m.order.push_back(b[952 + i]);
        m.stored_patterns = std::max(m.stored_patterns, b[952 + i] + 1);
    }
    m.signature.assign(b.begin() + 1080, b.begin() + 1084);
    size_t data = kHeaderBytes + (size_t)m.stored_patterns * kPatternBytes;
    for (int i = 0; i < 31; ++i) {
        size_t at = 20 + 30 * i;
        SampleInfo s;
        s.number = i + 1;
        for (int k = 0; k < 22 && b[at + k]; ++k) s.name += (char)b[at + k];
        s.length = be16(b, at + 22) * 2;
        s.finetune = b[at + 24] & 0x0F;
        s.volume = b[at + 25];
        s.loop_start = be16(b, at + 26) * 2;
        s.loop_length = be16(b, at + 28) * 2;
        // A sample running past the file end keeps empty data, yet the offset still advances by
        // its length, so every later sample misses too.
        if (data + s.length <= b.size())
            s.data.assign(b.begin() + data, b.begin() + data + s.length);
        data += s.length;
        m.sample_bytes += s.length;
        m.samples.push_back(s);
    }
    return m;
}

} // namespace music_test
