// Reading back a 16-bit PCM WAV file, such as wav_writer (writers.h) makes: for the tests and
// the developer checks that look at what the tools render.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct wav_pcm {
    int rate = 0;
    int channels = 0;
    std::vector<int16_t> samples; // interleaved
};

// Walks the RIFF chunks of `bytes`: a "fmt " chunk saying PCM with 16 bits per sample, then the
// "data" chunk. A data size of 0xFFFFFFFF (a stream's "unknown") reads to the end of the file;
// any other size that runs past the end is an error, as is a file that is no WAV. False with
// a short reason in *why.
bool wav_parse(const void *bytes, size_t size, wav_pcm *out, std::string *why);
