// music-levels: figures of a song render, song position by song position.
//
//   music-levels SONG.WAV [ROWS_PER_POSITION [FRAMES_PER_ROW]]
//
// Reads a 16-bit stereo WAV (as `nitrate-mod render` writes it) and prints, for
// every song position: the RMS of the left and right sides and of both (dBFS),
// the difference left minus right, the spectral centroid and the share of the
// energy above 8 kHz; then the same for the whole song, and the level of every
// row of the last position, to see how the song ends. The defaults fit the
// show's song: 64 rows a position, 5292 frames a row (speed 6, 125 BPM).
#include "devtools/music-check/spectrum.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

constexpr double kHighHz = 8000.0;

struct Wav {
    int rate = 0;
    std::vector<int16_t> frames; // interleaved left, right
};

uint32_t le32(const unsigned char *p) {
    return p[0] | p[1] << 8 | p[2] << 16 | (uint32_t)p[3] << 24;
}
uint16_t le16(const unsigned char *p) {
    return (uint16_t)(p[0] | p[1] << 8);
}

bool read_wav(const char *path, Wav &w) {
    FILE *f = std::fopen(path, "rb");
    if (!f) return false;
    std::vector<unsigned char> b;
    unsigned char chunk[65536];
    size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0) b.insert(b.end(), chunk, chunk + n);
    std::fclose(f);
    if (b.size() < 12 || std::memcmp(&b[0], "RIFF", 4) || std::memcmp(&b[8], "WAVE", 4))
        return false;
    bool format_ok = false;
    for (size_t at = 12; at + 8 <= b.size();) {
        const uint32_t size = le32(&b[at + 4]);
        const size_t body = at + 8;
        if (body + size > b.size()) return false;
        if (!std::memcmp(&b[at], "fmt ", 4) && size >= 16) {
            format_ok = le16(&b[body]) == 1 && le16(&b[body + 2]) == 2 && le16(&b[body + 14]) == 16;
            w.rate = (int)le32(&b[body + 4]);
        } else if (!std::memcmp(&b[at], "data", 4)) {
            if (!format_ok) return false;
            w.frames.resize(size / 2);
            for (size_t i = 0; i < w.frames.size(); ++i)
                w.frames[i] = (int16_t)le16(&b[body + 2 * i]);
            return true;
        }
        at = body + size + (size & 1);
    }
    return false;
}

struct Figures {
    double left, right, both; // dBFS
    double centroid;          // Hz
    double high_share;        // fraction of the energy above kHighHz
};

double dbfs(double sum_squares, long count) {
    return 10 * std::log10(sum_squares / (double)count / (32768.0 * 32768.0) + 1e-20);
}

Figures measure(const Wav &w, long from, long to) {
    double l = 0, r = 0;
    std::vector<double> mid(to - from);
    for (long i = from; i < to; ++i) {
        const double left = w.frames[2 * i], right = w.frames[2 * i + 1];
        l += left * left;
        r += right * right;
        mid[i - from] = (left + right) / 2;
    }
    const spectrum_figures s = measure_spectrum(mid.data(), to - from, w.rate, kHighHz);
    return {dbfs(l, to - from), dbfs(r, to - from), dbfs(l + r, 2 * (to - from)), s.centroid_hz,
            s.high_share};
}

void print(const char *label, const Figures &f) {
    std::printf("%-8s %7.2f %7.2f %7.2f %+6.2f %9.0f %8.2f\n", label, f.left, f.right, f.both,
                f.left - f.right, f.centroid, 100 * f.high_share);
}

} // namespace

int main(int argc, char **argv) {
    if (argc < 2 || argc > 4) {
        std::fprintf(stderr, "usage: music-levels SONG.WAV [ROWS_PER_POSITION [FRAMES_PER_ROW]]\n");
        return 2;
    }
    const long rows = argc > 2 ? std::atol(argv[2]) : 64;
    const long row_frames = argc > 3 ? std::atol(argv[3]) : 5292;
    Wav w;
    if (!read_wav(argv[1], w)) {
        std::fprintf(stderr, "music-levels: %s is not a readable 16-bit stereo WAV\n", argv[1]);
        return 1;
    }
    if (rows <= 0 || row_frames <= 0) {
        std::fprintf(stderr, "music-levels: rows and frames per row must be positive\n");
        return 2;
    }
    const long frames = (long)w.frames.size() / 2;
    const long position_frames = rows * row_frames;
    const long positions = frames / position_frames;
    if (positions == 0) {
        std::fprintf(stderr, "music-levels: shorter than one song position\n");
        return 1;
    }
    std::printf("%-8s %7s %7s %7s %6s %9s %8s\n", "position", "L dB", "R dB", "dB", "L-R",
                "centroid", ">8k %");
    for (long p = 0; p < positions; ++p) {
        char label[24];
        std::snprintf(label, sizeof label, "%ld", p);
        print(label, measure(w, p * position_frames, (p + 1) * position_frames));
    }
    print("song", measure(w, 0, positions * position_frames));
    std::printf("\nlast position, row by row (dBFS of both sides):\n");
    const long last = (positions - 1) * position_frames;
    for (long r = 0; r < rows; ++r) {
        double acc = 0;
        for (long i = 2 * (last + r * row_frames); i < 2 * (last + (r + 1) * row_frames); ++i)
            acc += (double)w.frames[i] * w.frames[i];
        std::printf("%ld,%ld %7.1f%s", positions - 1, r, dbfs(acc, 2 * row_frames),
                    r % 6 == 5 ? "\n" : "   ");
    }
    std::printf("\n");
    return 0;
}
