// assetgen_visuals: the ten one-bit clips, the text strips and the tunnel texture, written into
// the output folder under the names that data/embed.S builds in. Every clip frame is checked
// against the rules the show's filters need (lit fraction, no isolated pixels) before writing.
#include "content/assetgen.h"
#include "content/save.h"
#include "content/visuals/parts.h"
#include "content/visuals/raster.h"
#include "data/catalogue.h"

#include <cstdio>
#include <string>

namespace {

constexpr double kMinLit = 0.03, kMaxLit = 0.70; // lit fraction of every frame
constexpr double kMaxIsolated = 0.01;            // share of lit pixels without a lit 4-neighbour

bool check_clip(int n, const std::vector<unsigned char> &bytes) {
    const clip_asset &c = kClipAssets[n];
    if (bytes.size() != size_t(c.frames) * vis::kFrameBytes) {
        std::fprintf(stderr, "assetgen: clip %d has %zu bytes\n", n, bytes.size());
        return false;
    }
    bool ok = true;
    for (int f = 0; f < c.frames; f++) {
        const unsigned char *fr = bytes.data() + size_t(f) * vis::kFrameBytes;
        int lit = vis::lit_count(fr), iso = vis::isolated_count(fr);
        double frac = double(lit) / (vis::kWidth * vis::kHeight);
        if (frac < kMinLit || frac > kMaxLit || iso > kMaxIsolated * lit) {
            std::fprintf(stderr, "assetgen: clip %d frame %d: lit %.3f, isolated %d of %d\n", n, f,
                         frac, iso, lit);
            ok = false;
        }
    }
    return ok;
}

} // namespace

int assetgen_visuals(const char *outdir) {
    std::string dir(outdir);
    std::vector<unsigned char> bytes;
    for (int n = 0; n < kClipCount; n++) {
        if (!vis::make_clip(n, bytes) || !check_clip(n, bytes) ||
            !assetgen_save(dir, kClipAssets[n].file, bytes))
            return 1;
    }
    if (!vis::make_texts(bytes) || !assetgen_save(dir, texts_picture.file, bytes)) return 1;
    if (!vis::make_texture(bytes) || !assetgen_save(dir, texture_picture.file, bytes)) return 1;
    return 0;
}
