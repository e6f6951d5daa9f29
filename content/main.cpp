// assetgen [music|visuals|all] [OUTDIR]: regenerates the committed content in data/assets.
// assetgen icon OUTDIR: draws the program's icon (committed in packaging/icons).
// The output is deterministic: running it twice gives identical bytes.
#include "content/assetgen.h"
#include "tools/output/places.h"

#include <cstdio>
#include <cstring>

int main(int argc, char **argv) {
    const char *what = argc > 1 ? argv[1] : "all";
    const char *outdir = argc > 2 ? argv[2] : "data/assets";
    if (argc > 3 || (std::strcmp(what, "music") && std::strcmp(what, "visuals") &&
                     std::strcmp(what, "all") && std::strcmp(what, "icon"))) {
        std::fprintf(stderr, "usage: %s [music|visuals|all|icon] [OUTDIR]\n", argv[0]);
        return 2;
    }
    // A fatal signal removes the file being staged; the files already saved stay.
    output_signals_install(nullptr);
    if (!std::strcmp(what, "icon")) return assetgen_icon(outdir) ? 1 : 0;
    int rc = 0;
    if (!std::strcmp(what, "music") || !std::strcmp(what, "all")) rc |= assetgen_music(outdir);
    if (!std::strcmp(what, "visuals") || !std::strcmp(what, "all")) rc |= assetgen_visuals(outdir);
    return rc ? 1 : 0;
}
