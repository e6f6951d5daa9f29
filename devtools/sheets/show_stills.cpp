// show-stills OUTDIR [EVERY [CLIPDIR]]: runs the show's per-frame logic (the tunnel, the clips,
// the text, the filters, exactly as the frame loop chains them) on a model clock and writes a
// still of every EVERY-th music row (default 8) as OUTDIR/pos_NNNN.pgm, for contact sheets.
// With CLIPDIR the ten clips are read from the clip files there (data/assets.def names them) in
// place of the embedded ones, to compare another version of the clips in the same show.
//
// The model: a picture every 2 frame-clock units (40 ms), and the music at speed 6, tempo 125,
// so one row per 120 ms, three pictures per row. No sound and no keys.
#include "data/catalogue.h"
#include "demo/show.h"
#include "effects/video.h"

#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char **argv) {
    if (argc < 2 || argc > 4) {
        std::fprintf(stderr, "usage: %s OUTDIR [EVERY [CLIPDIR]]\n", argv[0]);
        return 2;
    }
    const std::string out = argv[1];
    const int every = argc >= 3 ? std::atoi(argv[2]) : 8;
    if (every < 1) {
        std::fprintf(stderr, "%s: EVERY must be at least 1\n", argv[0]);
        return 2;
    }
    if (argc == 4) {
        for (int i = 0; i < nvid; i++) {
            const std::string path = std::string(argv[3]) + "/" + kClipAssets[i].file;
            if (!load_raw_video(&videot[i], path.c_str()) || videot[i].frames < 1) {
                std::fprintf(stderr, "%s: cannot use %s\n", argv[0], path.c_str());
                return 1;
            }
        }
    }
    const int kPicturesPerRow = 3;
    show_init_tables();
    show_reset();
    int32_t last_written = -1;
    for (int32_t frame = 0;; frame++) {
        int32_t clock = 2 * frame;
        int32_t rows = frame / kPicturesPerRow;
        int32_t position = (rows / 64) * 100 + rows % 64;
        bool quit = false;
        const unsigned char *pic = show_frame(clock, position, nullptr, 0, &quit);
        // The last picture of a sampled row, so the row's effects have had time to build up.
        bool last_of_row = frame % kPicturesPerRow == kPicturesPerRow - 1;
        if (last_of_row && rows % every == 0 && position != last_written) {
            char name[32];
            std::snprintf(name, sizeof name, "/pos_%04d.pgm", int(position));
            FILE *f = std::fopen((out + name).c_str(), "wb");
            if (!f) {
                std::fprintf(stderr, "%s: cannot write %s%s\n", argv[0], out.c_str(), name);
                return 1;
            }
            std::fprintf(f, "P5 %d %d 255\n", kFrameWidth, kFrameHeight);
            std::fwrite(pic, 1, kFrameBytes, f);
            std::fclose(f);
            last_written = position;
        }
        if (quit) break;
    }
    return 0;
}
