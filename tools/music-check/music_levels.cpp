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
#include <cmath>
#include <complex>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

constexpr int kFft = 4096;
constexpr double kPi = 3.14159265358979323846;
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

void fft(std::vector<std::complex<double>> &a) {
    const size_t n = a.size();
    for (size_t i = 1, j = 0; i < n; ++i) {
        size_t bit = n >> 1;
        for (; j & bit; bit >>= 1) j ^= bit;
        j ^= bit;
        if (i < j) std::swap(a[i], a[j]);
    }
    for (size_t len = 2; len <= n; len <<= 1) {
        const std::complex<double> step = std::polar(1.0, -2 * kPi / (double)len);
        for (size_t i = 0; i < n; i += len) {
            std::complex<double> w = 1;
            for (size_t k = 0; k < len / 2; ++k) {
                const std::complex<double> u = a[i + k], v = a[i + k + len / 2] * w;
                a[i + k] = u + v;
                a[i + k + len / 2] = u - v;
                w *= step;
            }
        }
    }
}

// Power spectrum of the mid signal (left + right) / 2 over frames [from, to),
// summed over Hann windows of kFft frames with half overlap; power[k] is bin k.
std::vector<double> power_spectrum(const Wav &w, long from, long to) {
    std::vector<double> power(kFft / 2 + 1, 0.0);
    std::vector<std::complex<double>> buf(kFft);
    for (long start = from; start + kFft <= to; start += kFft / 2) {
        for (int i = 0; i < kFft; ++i) {
            const long at = 2 * (start + i);
            const double mid = (w.frames[at] + w.frames[at + 1]) / 2.0;
            buf[i] = mid * (0.5 - 0.5 * std::cos(2 * kPi * i / kFft));
        }
        fft(buf);
        for (int k = 0; k <= kFft / 2; ++k) power[k] += std::norm(buf[k]);
    }
    return power;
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
    for (long i = from; i < to; ++i) {
        l += (double)w.frames[2 * i] * w.frames[2 * i];
        r += (double)w.frames[2 * i + 1] * w.frames[2 * i + 1];
    }
    const std::vector<double> p = power_spectrum(w, from, to);
    double total = 0, weighted = 0, high = 0;
    for (size_t k = 1; k < p.size(); ++k) {
        const double hz = (double)k * w.rate / kFft;
        total += p[k];
        weighted += hz * p[k];
        if (hz >= kHighHz) high += p[k];
    }
    return {dbfs(l, to - from), dbfs(r, to - from), dbfs(l + r, 2 * (to - from)),
            total > 0 ? weighted / total : 0, total > 0 ? high / total : 0};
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
