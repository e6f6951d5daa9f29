// The seam's platform in a web browser: the page's clock and the audio device's pause switch,
// both the page's (web/audio.js): the clock stops while the page is hidden, and the sound with
// it. Everything runs on the page's one thread, so the audio lock has nothing to do, and there
// is no periodic timer: without sound the engine catches up from the clock whenever the frame
// loop reads the position.
#include <emscripten.h>

#include "sync/platform.h"

namespace {

double clock_origin = -1;

EM_JS(double, show_clock_ms, (), { return nitrateAudio.now(); });
EM_JS(void, pause_device, (int pause), { nitrateAudio.pause(pause); });

// Whole milliseconds since the first reading, from the page's show clock.
uint32_t web_ticks(void *) {
    const double now = show_clock_ms();
    if (clock_origin < 0) clock_origin = now;
    return static_cast<uint32_t>(now - clock_origin);
}

void web_pause_audio(void *, int pause) {
    pause_device(pause);
}

const mzx_platform web_platform = {web_ticks, nullptr, nullptr, web_pause_audio, nullptr, nullptr};

} // namespace

const mzx_platform *mzx_device_platform() {
    return &web_platform;
}
