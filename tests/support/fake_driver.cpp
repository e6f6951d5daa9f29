/*
 * Swaps every sd_ driver entry for a recorder that appends an sd_call to one file-scope log and,
 * when installed with forwarding, also passes most calls on to the software mixer. Tests call
 * fake_driver_install first, which sets the forwarding flag and empties the log. They then drive
 * the player and read fake_driver_log, or one channel's slice from fake_driver_calls_for.
 * reset_player_globals restores player state between tests.
 */
#include "tests/support/fake_driver.h"

#include <cstring>

#include "player/replay.h"
#include "sound/driver.h"
#include "sound/mixer.h"

namespace {

// Shared by every recorder and read by the accessors; it grows until install or fake_driver_clear
// empties it.
std::vector<sd_call> call_log;
// Set only by fake_driver_install; start, stop and shutdown ignore it and only record.
bool forward = false;

// The data pointer is stored as given, not the bytes, so it is meaningful only while the caller's
// sample memory lives.
void record(sd_op op, std::vector<int64_t> args, const int8_t *data = nullptr) {
    sd_call c;
    c.op = op;
    c.args = std::move(args);
    c.data = data;
    call_log.push_back(std::move(c));
}

void f_init(int rate, int frames) {
    record(sd_op::init, {rate, frames});
    if (forward) sd_mix_init(rate, frames);
}
void f_start() {
    record(sd_op::start, {});
}
void f_stop() {
    record(sd_op::stop, {});
}
void f_shutdown() {
    record(sd_op::shutdown, {});
}
// Keeps the data pointer apart from the numeric args and reports 1 whether or not it forwards.
int f_getsample(int number, const int8_t *data, int length, int loop_start, int loop_end,
                int loop_on) {
    record(sd_op::getsample, {number, length, loop_start, loop_end, loop_on}, data);
    if (forward) mix_getsample(number, data, length, loop_start, loop_end, loop_on);
    return 1;
}
void f_setactivechannels(int n) {
    record(sd_op::setactivechannels, {n});
    if (forward) mix_setactivechannels(n);
}
void f_selectchannel(int c) {
    record(sd_op::selectchannel, {c});
    if (forward) mix_selectchannel(c);
}
void f_setsample(int s) {
    record(sd_op::setsample, {s});
    if (forward) mix_setsample(s);
}
void f_setamigaperiod(int p) {
    record(sd_op::setamigaperiod, {p});
    if (forward) mix_setamigaperiod(p);
}
void f_setvolume(int v) {
    record(sd_op::setvolume, {v});
    if (forward) mix_setvolume(v);
}
void f_setpanning(int p) {
    record(sd_op::setpanning, {p});
    if (forward) mix_setpanning(p);
}
// Widened to int64_t so every uint32_t offset fits in the log without turning negative.
void f_setoffset(uint32_t o) {
    record(sd_op::setoffset, {static_cast<int64_t>(o)});
    if (forward) mix_setoffset(o);
}
void f_setmainvolume(int v) {
    record(sd_op::setmainvolume, {v});
    if (forward) mix_setmainvolume(v);
}

} // namespace

const char *sd_op_name(sd_op op) {
    switch (op) {
    case sd_op::init:
        return "init";
    case sd_op::start:
        return "start";
    case sd_op::stop:
        return "stop";
    case sd_op::shutdown:
        return "shutdown";
    case sd_op::getsample:
        return "getsample";
    case sd_op::setactivechannels:
        return "setactivechannels";
    case sd_op::selectchannel:
        return "selectchannel";
    case sd_op::setsample:
        return "setsample";
    case sd_op::setamigaperiod:
        return "setamigaperiod";
    case sd_op::setvolume:
        return "setvolume";
    case sd_op::setpanning:
        return "setpanning";
    case sd_op::setoffset:
        return "setoffset";
    case sd_op::setmainvolume:
        return "setmainvolume";
    }
    return "?";
}

// Prints the op and its numeric args, e.g. setvolume(64); the getsample data pointer is left out.
std::string to_string(const sd_call &call) {
    std::string s = sd_op_name(call.op);
    s += '(';
    for (size_t i = 0; i < call.args.size(); ++i) {
        if (i) s += ", ";
        s += std::to_string(call.args[i]);
    }
    s += ')';
    return s;
}

void fake_driver_install(bool forward_to_mixer) {
    forward = forward_to_mixer;
    sd_init = f_init;
    sd_start = f_start;
    sd_stop = f_stop;
    sd_shutdown = f_shutdown;
    sd_getsample = f_getsample;
    sd_setactivechannels = f_setactivechannels;
    sd_selectchannel = f_selectchannel;
    sd_setsample = f_setsample;
    sd_setamigaperiod = f_setamigaperiod;
    sd_setvolume = f_setvolume;
    sd_setpanning = f_setpanning;
    sd_setoffset = f_setoffset;
    sd_setmainvolume = f_setmainvolume;
    // Emptied here so a test sees only calls made after this install.
    call_log.clear();
}

void fake_driver_clear() {
    call_log.clear();
}

const std::vector<sd_call> &fake_driver_log() {
    return call_log;
}

// Walks the log while tracking the last selectchannel, so calls before the first selectchannel
// never appear, and neither do the selectchannel calls themselves. For select(0), setvolume(10),
// select(1), setvolume(20), select(0), setamigaperiod(300), channel 0 yields setvolume(10),
// setamigaperiod(300).
std::vector<sd_call> fake_driver_calls_for(int channel) {
    std::vector<sd_call> out;
    bool on = false;
    for (const sd_call &c : call_log) {
        if (c.op == sd_op::selectchannel) {
            on = c.args[0] == channel;
            continue;
        }
        if (on) out.push_back(c);
    }
    return out;
}

void reset_player_globals() {
    // Copies the whole pt_defaultpan array from its initial table, then zeroes pan and glissando
    // for each of kPtMaxChannels channels.
    std::memcpy(pt_defaultpan, pt_defaultpan_initial, sizeof pt_defaultpan);
    for (int c = 0; c < kPtMaxChannels; ++c) {
        pt_pan[c] = 0;
        pt_glissando[c] = 0;
    }
}
