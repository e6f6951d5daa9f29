// Brightness of a stretch of sound: the spectral centroid and the share of the
// energy above a frequency, from the power spectrum summed over Hann windows of
// 4096 samples with half overlap. Shared by music-levels and the music tests.
#pragma once

struct spectrum_figures {
    double centroid_hz; // energy-weighted mean frequency
    double high_share;  // fraction of the energy at or above the split frequency
};

// `mono` holds `count` samples at `rate` Hz; a stretch shorter than one window
// gives zeros.
spectrum_figures measure_spectrum(const double *mono, long count, int rate, double split_hz);
