/*
 * Parses a RIFF WAVE image held in memory. Chunks are walked from byte 12, and a "fmt " chunk
 * saying PCM with 16 bits per sample must come before "data". The data chunk's little-endian bytes
 * become signed 16-bit samples.
 */
#include "tools/output/wav_read.h"

#include <cstring>

namespace {

// The top byte is cast before its 24-bit shift so that it never lands in the sign bit of an int.
uint32_t le32(const uint8_t *p) {
    return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24;
}
uint16_t le16(const uint8_t *p) {
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}

bool fail(std::string *why, const char *reason) {
    *why = reason;
    return false;
}

} // namespace

bool wav_parse(const void *bytes, size_t size, wav_pcm *out, std::string *why) {
    const auto *b = static_cast<const uint8_t *>(bytes);
    if (size < 12 || std::memcmp(b, "RIFF", 4) != 0 || std::memcmp(b + 8, "WAVE", 4) != 0)
        return fail(why, "not a WAV file");
    bool have_format = false;
    for (size_t at = 12; at + 8 <= size;) {
        const uint32_t length = le32(b + at + 4);
        const size_t body = at + 8, left = size - body;
        if (std::memcmp(b + at, "data", 4) == 0) {
            if (!have_format) return fail(why, "no 16-bit PCM format before the samples");
            // The size check comes before the general chunk check, so that a data chunk of unknown
            // size is still accepted.
            if (length != 0xFFFFFFFFu && length > left) return fail(why, "the samples are cut short");
            // Halving drops an odd trailing byte: 5 bytes left give 2 samples.
            const size_t n = (length == 0xFFFFFFFFu ? left : length) / 2;
            out->samples.resize(n);
            for (size_t i = 0; i < n; ++i)
                out->samples[i] = static_cast<int16_t>(le16(b + body + 2 * i));
            return true;
        }
        if (length > left) return fail(why, "a chunk runs past the end of the file");
        if (std::memcmp(b + at, "fmt ", 4) == 0) {
            if (length < 16 || le16(b + body) != 1 || le16(b + body + 14) != 16)
                return fail(why, "not 16-bit PCM");
            out->channels = le16(b + body + 2);
            out->rate = static_cast<int>(le32(b + body + 4));
            have_format = true;
        }
        // Chunks are padded to an even length. A 16-byte fmt chunk at 12 leads on to 36, and a
        // 3-byte chunk at 36 leads on to 48.
        at = body + length + (length & 1);
    }
    return fail(why, "no data chunk");
}
