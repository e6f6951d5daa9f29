// Compares the show's audio (raw 16-bit stereo from SDL's disk driver) with a WAV render of the
// module: both are aligned on their first non-zero sample, then SECONDS of audio must agree.
//
//   nitrate-audio-compare SHOW.raw RENDER.wav SECONDS
//
// Prints the alignment, the loudness and the differences; exits 0 when the show's audio is not
// silent and equals the render sample for sample, 1 otherwise, 2 on bad input.
#include "sound/mixer.h"
#include "tools/output/wav_read.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

constexpr int kRate = kMixDefaultRate;

[[noreturn]] void fail_input(const std::string &what) {
    std::fprintf(stderr, "nitrate-audio-compare: %s\n", what.c_str());
    std::exit(2);
}

std::vector<unsigned char> read_file(const char *path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) fail_input(std::string("cannot read ") + path);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<int16_t> samples(const unsigned char *p, size_t bytes) {
    std::vector<int16_t> s(bytes / 2);
    for (size_t i = 0; i < s.size(); ++i)
        s[i] = static_cast<int16_t>(static_cast<uint16_t>(p[2 * i] | (p[2 * i + 1] << 8)));
    return s;
}

// The samples of the WAV file's data chunk.
std::vector<int16_t> wav_samples(const std::vector<unsigned char> &b) {
    wav_pcm wav;
    std::string why;
    if (!wav_parse(b.data(), b.size(), &wav, &why)) fail_input("the render: " + why);
    return wav.samples;
}

size_t first_nonzero(const std::vector<int16_t> &s) {
    size_t i = 0;
    while (i < s.size() && s[i] == 0) ++i;
    return i & ~size_t(1); // whole stereo frames
}

} // namespace

int main(int argc, char **argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s SHOW.raw RENDER.wav SECONDS\n", argv[0]);
        return 2;
    }
    const std::vector<unsigned char> raw = read_file(argv[1]);
    const std::vector<int16_t> show = samples(raw.data(), raw.size());
    const std::vector<int16_t> render = wav_samples(read_file(argv[2]));
    const size_t want = static_cast<size_t>(std::atof(argv[3]) * kRate) * 2;

    const size_t a = first_nonzero(show), b = first_nonzero(render);
    if (a == show.size()) {
        std::printf("the show's audio is silent (%zu samples)\n", show.size());
        return 1;
    }
    const size_t n = std::min({want, show.size() - a, render.size() - b});
    long differ = 0;
    int max_diff = 0;
    double sum_sq = 0;
    size_t first_diff = n;
    for (size_t i = 0; i < n; ++i) {
        const int d = std::abs(show[a + i] - render[b + i]);
        if (d) {
            ++differ;
            if (first_diff == n) first_diff = i;
        }
        if (d > max_diff) max_diff = d;
        sum_sq += double(show[a + i]) * show[a + i];
    }
    const double rms = n ? std::sqrt(sum_sq / n) : 0;
    std::printf("show starts at frame %zu, render at frame %zu; compared %.3f s; rms %.1f; "
                "differing samples %ld (first at frame %zu), max difference %d\n",
                a / 2, b / 2, double(n) / 2 / kRate, rms, differ,
                first_diff == n ? size_t(0) : first_diff / 2, max_diff);
    if (n < want) {
        std::printf("too little audio to compare: %.3f s of %.3f s\n", double(n) / 2 / kRate,
                    double(want) / 2 / kRate);
        return 1;
    }
    return (rms > 100 && differ == 0) ? 0 : 1;
}
