// The seam holds the platform in use. Its default is the device platform
// (mzx_device_platform), installed at start-up by sync/device.cpp in every
// program that links that unit;
// without it (programs that never open a device) the default has no clock (0),
// no lock, no device and no timer.
#include "sync/platform.h"

namespace {

constexpr uint32_t no_clock(void *) {
    return 0;
}

constexpr mzx_platform no_platform = {no_clock, nullptr, nullptr, nullptr, nullptr, nullptr};

// Constant-initialised, so they hold before any start-up code runs.
mzx_platform default_platform = no_platform;
mzx_platform current = no_platform;
bool custom_installed = false;

uint32_t virtual_ticks(void *ctx) {
    return *static_cast<uint32_t *>(ctx);
}

} // namespace

void mzx_set_default_platform(const mzx_platform *platform) {
    default_platform = platform != nullptr ? *platform : no_platform;
    if (default_platform.ticks == nullptr) default_platform.ticks = no_clock;
    if (!custom_installed) current = default_platform;
}

void mzx_set_platform(const mzx_platform *platform) {
    custom_installed = platform != nullptr;
    current = platform != nullptr ? *platform : default_platform;
    if (current.ticks == nullptr) current.ticks = no_clock;
}

uint32_t mzx_platform_ticks() {
    return current.ticks(current.ctx);
}

void mzx_platform_lock() {
    if (current.lock != nullptr) current.lock(current.ctx);
}

void mzx_platform_unlock() {
    if (current.unlock != nullptr) current.unlock(current.ctx);
}

void mzx_platform_pause_audio(int pause) {
    if (current.pause_audio != nullptr) current.pause_audio(current.ctx, pause);
}

void mzx_platform_set_timer(uint32_t interval, mzx_timer_fn fn) {
    if (current.set_timer != nullptr) current.set_timer(current.ctx, interval, fn);
}

mzx_platform mzx_virtual_platform(uint32_t *now_ms) {
    return mzx_platform{virtual_ticks, nullptr, nullptr, nullptr, nullptr, now_ms};
}
