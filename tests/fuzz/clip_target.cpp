// Fuzz target: a clip file of arbitrary bytes through load_raw_video (the
// input is written to a temporary file first, as the loader reads a path),
// then a few pictures of the clip in both modes, forwards and backwards.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

#include "effects/video.h"

namespace {

constexpr int kFrameBytes = 320 * 200;

char path[64];
unsigned char picture[kFrameBytes];
// One record for every input: load_raw_video frees the block it gave the same
// record before, so nothing piles up across inputs.
video_clip clip = {0.0f, "", nullptr, 0};

void make_temp_file() {
    if (path[0] != '\0') return;
    const char *dir = std::getenv("TMPDIR");
    std::snprintf(path, sizeof path, "%s/nitrate-clip-XXXXXX",
                  dir != nullptr && std::strlen(dir) < 32 ? dir : "/tmp");
    const int fd = mkstemp(path);
    if (fd < 0) {
        std::perror("fuzz_clip: mkstemp");
        std::abort();
    }
    close(fd);
    std::atexit([] { std::remove(path); });
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    make_temp_file();
    std::FILE *f = std::fopen(path, "wb");
    // An empty input may come with a null pointer, which fwrite must not get.
    if (f == nullptr || (size != 0 && std::fwrite(data, 1, size, f) != size) ||
        std::fclose(f) != 0) {
        std::perror("fuzz_clip: writing the temporary file");
        std::abort();
    }
    if (load_raw_video(&clip, path) != 1) {
        std::fprintf(stderr, "fuzz_clip: an existing file failed to load\n");
        std::abort();
    }
    if (clip.frames != static_cast<int32_t>(size / kVideoFrameBytes)) {
        std::fprintf(stderr, "fuzz_clip: %zu bytes gave %d frames\n", size, clip.frames);
        std::abort();
    }

    // Speeds the timeline uses and a reversal; the size picks the mix so that
    // different inputs see different positions.
    static const float speeds[] = {1.0f, 0.5f, 2.0f, 0.0f, 3.25f};
    video_reset();
    clip.position = 0.0f;
    set_video_spd(speeds[size % 5]);
    int32_t t = 0;
    for (int i = 0; i < 6; ++i) {
        if (i == 3) video_turn_direction();
        t += 40 + 20 * static_cast<int32_t>((size >> i) & 3);
        show_video(picture, &clip, t, i % 2 ? 0 : 16);
    }
    return 0;
}
