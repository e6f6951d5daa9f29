#include "demo/start.h"

#include <cstdio>

#include "data/catalogue.h"
#include "demo/show.h"
#include "display/palette.h"
#include "player/loader.h"
#include "sync/engine.h"

namespace {

bool tables_built;
char failure[256];

} // namespace

void show_build_tables() {
    if (tables_built) return;
    show_init_tables();
    tables_built = true;
}

const char *show_start(const show_start_edges &edges) {
    show_build_tables();
    edges.open_audio(kMzxRate, kMzxBufferFrames);
    if (!mzx_get(formula3)) {
        std::snprintf(failure, sizeof failure, "the embedded module does not load: %s",
                      pt_errorstr != nullptr ? pt_errorstr : "unknown reason");
        return failure;
    }
    if (edges.open_display != nullptr)
        if (const char *why = edges.open_display(edges.ctx)) return why;
    burnpalette(1, 0);
    mzx_start(kMzxScreenRate);
    return nullptr;
}
