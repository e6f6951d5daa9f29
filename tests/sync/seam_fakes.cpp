/*
 * Defines the player, driver and mixer functions and globals that the engine calls, and records
 * what they see in the shared `fakes` record. Set-up functions append their names to `setup_calls`
 * in call order. `pt_play` appends a tick event and `sd_mix_stereo` appends a mix event, so a test
 * reads the engine's ticks and segments as one ordered list. `seam_fakes_reset` must run before
 * each test to clear the record and the driver table.
 */
#include "tests/sync/seam_fakes.h"

#include "player/loader.h"
#include "player/replay.h"
#include "sound/driver.h"
#include "sound/dsp16.h"
#include "sound/mixer.h"

seam_fakes fakes;

// Player state read by the engine.
int32_t pt_vbtempo = 6;
int32_t pt_vbcount = 5;
int32_t pt_bpmtempo = 125;
// Song position -1 with row 63 means the first tick wraps to position 0, row 0.
int32_t pt_songpos = -1;
int32_t pt_rowcount = 63;
pt_cell *pt_lineptr = nullptr;
int32_t pt_channels = 0;
int32_t pt_cursample[kPtMaxChannels];
const char *pt_errorstr = "";

// Driver table and driver state.
void (*sd_init)(int, int);
void (*sd_start)();
void (*sd_stop)();
void (*sd_shutdown)();
int (*sd_getsample)(int, const int8_t *, int, int, int, int);
void (*sd_setactivechannels)(int);
void (*sd_selectchannel)(int);
void (*sd_setsample)(int);
void (*sd_setamigaperiod)(int);
void (*sd_setvolume)(int);
void (*sd_setpanning)(int);
void (*sd_setoffset)(uint32_t);
void (*sd_setmainvolume)(int);
const char *sd_errorstr = "";
const char *sd_devicename = "";
int sd_buffer_length = 512;

namespace {

void fake_init(int, int frames) {
    fakes.setup_calls.push_back("sd_init");
    fakes.init_frames = frames;
}
void fake_start() {
    fakes.setup_calls.push_back("sd_start");
}
void fake_stop() {
    fakes.setup_calls.push_back("sd_stop");
}
void fake_shutdown() {
    fakes.setup_calls.push_back("sd_shutdown");
}
int fake_getsample(int, const int8_t *, int, int, int, int) {
    return 1;
}
void fake_setactivechannels(int) {}
void fake_setmainvolume(int v) {
    fakes.setup_calls.push_back("sd_setmainvolume");
    fakes.mainvolumes.push_back(v);
}

} // namespace

void pt_init() {
    fakes.setup_calls.push_back("pt_init");
    pt_songpos = -1;
    pt_rowcount = 63;
    pt_bpmtempo = 125;
}

void pt_play() {
    // Entry k of `tempo_script` applies on tick k, before the tick is counted. Zero entries,
    // negative entries and ticks past the script's end keep the last tempo, so a script of {32}
    // holds 32 bpm from the first tick on.
    if (fakes.ticks < static_cast<int>(fakes.tempo_script.size()) &&
        fakes.tempo_script[fakes.ticks] > 0)
        pt_bpmtempo = fakes.tempo_script[fakes.ticks];
    ++fakes.ticks;
    // Speed 1: every tick enters the next row.
    if (++pt_rowcount > 63) {
        pt_rowcount = 0;
        ++pt_songpos;
    }
    fakes.events.push_back(tick_event());
}

int pt_takemod(unsigned char *) {
    fakes.setup_calls.push_back("pt_takemod");
    return fakes.takemod_succeeds ? 1 : 0;
}

int pt_takemod_sized(const unsigned char *, size_t) {
    fakes.setup_calls.push_back("pt_takemod_sized");
    return fakes.takemod_succeeds ? 1 : 0;
}

int sd_dsp16_init(int, int) {
    fakes.setup_calls.push_back("sd_dsp16_init");
    // On failure only the error string is set and the driver table is left as it was.
    if (!fakes.dsp16_succeeds) {
        sd_errorstr = "SDL audio error";
        return 0;
    }
    sd_init = fake_init;
    sd_start = fake_start;
    sd_stop = fake_stop;
    sd_shutdown = fake_shutdown;
    sd_getsample = fake_getsample;
    sd_setactivechannels = fake_setactivechannels;
    sd_setmainvolume = fake_setmainvolume;
    // The engine sizes its mixer by this granted length, not by the frames it asked for.
    sd_buffer_length = fakes.dsp16_granted_frames;
    return 1;
}

void sd_mix_init(int, int) {
    fakes.setup_calls.push_back("sd_mix_init");
}

void sd_mix_setfunctions() {
    fakes.setup_calls.push_back("sd_mix_setfunctions");
    // Only these three entries are installed; the other driver entries keep their values.
    sd_getsample = fake_getsample;
    sd_setactivechannels = fake_setactivechannels;
    sd_setmainvolume = fake_setmainvolume;
}

void sd_mix_stereo(int16_t *out, int frames) {
    // Two int16 values make one stereo frame, so a segment starting 1764 values into the stream
    // reports offset 882.
    const int offset = out == nullptr ? -1 : static_cast<int>((out - fakes.stream_base) / 2);
    fakes.events.push_back(mix_event(offset, frames));
}

void seam_fakes_reset() {
    // Assigning a new record empties every log and restores the default switches before the
    // globals are reset.
    fakes = seam_fakes();
    pt_vbtempo = 6;
    pt_vbcount = 5;
    pt_bpmtempo = 125;
    pt_songpos = -1;
    pt_rowcount = 63;
    pt_lineptr = nullptr;
    pt_channels = 0;
    sd_init = nullptr;
    sd_start = nullptr;
    sd_stop = nullptr;
    sd_shutdown = nullptr;
    sd_getsample = nullptr;
    sd_setactivechannels = nullptr;
    sd_setmainvolume = nullptr;
    sd_errorstr = "";
    sd_buffer_length = 512;
}
