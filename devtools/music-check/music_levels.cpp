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
#include "tools/args/args.h"
#include "tools/output/wav_read.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

constexpr double kHighHz = 8000.0;
constexpr long kMaxRows = 256, kMaxRowFrames = 1L << 24;

// The whole file's samples; false with a message when it is no 16-bit stereo WAV.
bool read_wav(const char *path, wav_pcm *w) {
    std::ifstream in(path, std::ios::binary);
    std::vector<char> b;
    if (in) b.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    std::string why;
    if (!in)
        why = "cannot read it";
    else if (wav_parse(b.data(), b.size(), w, &why) && w->channels != 2)
        why = "not a stereo WAV";
    if (why.empty()) return true;
    std::fprintf(stderr, "music-levels: %s: %s\n", path, why.c_str());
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

Figures measure(const wav_pcm &w, long from, long to) {
    double l = 0, r = 0;
    std::vector<double> mid(to - from);
    for (long i = from; i < to; ++i) {
        const double left = w.samples[2 * i], right = w.samples[2 * i + 1];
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
    long rows = 64, row_frames = 5292;
    if ((argc > 2 && !parse_int(argv[2], 1, kMaxRows, &rows)) ||
        (argc > 3 && !parse_int(argv[3], 1, kMaxRowFrames, &row_frames))) {
        std::fprintf(stderr, "music-levels: rows (1 to %ld) and frames per row (1 to %ld) are "
                             "whole numbers\n", kMaxRows, kMaxRowFrames);
        return 2;
    }
    wav_pcm w;
    if (!read_wav(argv[1], &w)) return 1;
    const long frames = (long)w.samples.size() / 2;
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
            acc += (double)w.samples[i] * w.samples[i];
        std::printf("%ld,%ld %7.1f%s", positions - 1, r, dbfs(acc, 2 * row_frames),
                    r % 6 == 5 ? "\n" : "   ");
    }
    std::printf("\n");
    return 0;
}
