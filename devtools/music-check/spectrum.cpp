/*
 * Measures how bright a mono stretch is: Hann windows of 4096 samples, overlapping by half, are
 * transformed and their bin powers summed. The centroid and the high share are then taken from
 * those sums.
 */
#include "devtools/music-check/spectrum.h"

#include <cmath>
#include <complex>
#include <utility>
#include <vector>

namespace {

constexpr int kWindow = 4096;
constexpr double kPi = 3.14159265358979323846;

// In-place radix-2 FFT; the size is a power of two.
void fft(std::vector<std::complex<double>> &a) {
    const size_t n = a.size();
    // Bit-reversal reordering: j holds i with its bits reversed, and swapping only when i < j
    // moves each pair once.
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

} // namespace

spectrum_figures measure_spectrum(const double *mono, long count, int rate, double split_hz) {
    std::vector<double> power(kWindow / 2 + 1, 0.0);
    std::vector<std::complex<double>> buf(kWindow);
    // A window starts every 2048 samples, and a tail shorter than a window is dropped.
    for (long start = 0; start + kWindow <= count; start += kWindow / 2) {
        for (int i = 0; i < kWindow; ++i)
            buf[i] = mono[start + i] * (0.5 - 0.5 * std::cos(2 * kPi * i / kWindow));
        fft(buf);
        for (int k = 0; k <= kWindow / 2; ++k) power[k] += std::norm(buf[k]);
    }
    double total = 0, weighted = 0, high = 0;
    // DC is skipped. Bin k is k*rate/4096 Hz, so at 44100 Hz bin 744 (about 8010 Hz) is the first
    // counted above 8000.
    for (int k = 1; k <= kWindow / 2; ++k) {
        const double hz = (double)k * rate / kWindow;
        total += power[k];
        weighted += hz * power[k];
        if (hz >= split_hz) high += power[k];
    }
    // Silence, or fewer than 4096 samples, gives zeros instead of dividing by zero.
    if (total <= 0) return {0, 0};
    return {weighted / total, high / total};
}
