// A recording fake of the sd_ driver table: every call lands in a log that
// tests compare against expected sequences.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

enum class sd_op {
    init,
    start,
    stop,
    shutdown,
    getsample,
    setactivechannels,
    selectchannel,
    setsample,
    setamigaperiod,
    setvolume,
    setpanning,
    setoffset,
    setmainvolume,
};

struct sd_call {
    sd_op op;
    std::vector<int64_t> args; // in call order; getsample logs (number, length, start, end, loop)
    const int8_t *data = nullptr; // getsample only
    bool operator==(const sd_call &o) const { return op == o.op && args == o.args; }
};

const char *sd_op_name(sd_op op);
std::string to_string(const sd_call &call);

// Installs the recording functions in every sd_ entry and clears the log.
// With forward_to_mixer, every call is also passed on to the software mixer
// (mix_ setters, sd_mix_init), so a test can both record and listen.
void fake_driver_install(bool forward_to_mixer = false);
void fake_driver_clear();
const std::vector<sd_call> &fake_driver_log();

// Calls grouped per channel: the calls after each selectchannel(c) up to the
// next selectchannel, for the channel c. Handy for checking one channel's tick.
std::vector<sd_call> fake_driver_calls_for(int channel);

// Restores the player's state that pt_init leaves alone (default pans, pans,
// glissando) so that each test starts from program-start values.
void reset_player_globals();
