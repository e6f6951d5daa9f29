#include "tools/nitrate-mod/wraps.h"

#include <algorithm>
#include <cstring>
#include <numeric>

namespace {

constexpr int64_t kHighest = INT16_MAX; // the 16-bit range
constexpr int64_t kLowest = INT16_MIN;
constexpr int64_t kSampleSize = 128;  // the largest size of a sample byte
constexpr int kLongestStretch = 2048; // a segment never spans more than a device buffer
// The volumes and pans the player gives a channel (a C command sends its byte
// as it is); the reasoning on gains (wraps.h) holds for these.
constexpr int32_t kLoudestChannel = 255;
constexpr int32_t kRightmostPan = 255;

// Whether some sum of a stretch (furthest sums `hi` and `lo` at volume `v`,
// `k` channels) may wrap at main volume w <= v: (w / v) S + 128 k must pass
// 32767 upwards or (w / v) S - 128 k pass -32768 downwards.
bool may_wrap(int64_t hi, int64_t lo, int64_t k, int64_t w, int64_t v) {
    return w * hi > v * (kHighest + 1 - kSampleSize * k) ||
           w * lo < v * (kLowest - 1 + kSampleSize * k);
}

// The lowest main volume at which the stretch surely wraps: (w / v) S - 128 k
// reaches 32767 or (w / v) S + 128 k reaches -32768. v + 1 when none up to v.
int64_t surely_wraps_from(int64_t hi, int64_t lo, int64_t k, int64_t v) {
    int64_t from = v + 1;
    if (hi > 0) from = std::min(from, (v * (kHighest + kSampleSize * k) + hi - 1) / hi);
    if (lo < 0) from = std::min(from, (v * (kSampleSize * k - kLowest) - lo - 1) / -lo);
    return from;
}

bool stretch_may_wrap(const wrap_stretch &s, int w, int v) {
    return may_wrap(s.highest, s.lowest, s.channels, w, v);
}

// The highest volume that may be the quiet one: below the rendered volume and below wraps_from.
int highest_candidate(const wrap_count &count) {
    return std::min(count.wraps->wraps_from, count.volume) - 1;
}

// Drops the stretches that cannot wrap at any volume below wraps_from.
void forget_safe_stretches(wrap_count &count) {
    const int top = highest_candidate(count);
    size_t kept = 0, records = 0;
    for (const wrap_stretch &s : count.stretches) {
        if (!stretch_may_wrap(s, top, count.volume)) continue;
        std::copy_n(count.records.begin() + static_cast<std::ptrdiff_t>(s.first), s.channels,
                    count.records.begin() + static_cast<std::ptrdiff_t>(records));
        count.stretches[kept] = s;
        count.stretches[kept].first = records;
        records += static_cast<size_t>(s.channels);
        ++kept;
    }
    count.stretches.resize(kept);
    count.records.resize(records);
}

void give_up_keeping(wrap_count &count) {
    count.complete = false;
    std::vector<wrap_stretch>().swap(count.stretches);
    std::vector<mix_channel>().swap(count.records);
}

void keep_stretch(wrap_count &count, int32_t hi, int32_t lo, int frames, const mix_channel *mixed,
                  int channels) {
    mix_wraps &w = *count.wraps;
    const int64_t from = surely_wraps_from(hi, lo, channels, count.volume);
    if (from < w.wraps_from) {
        w.wraps_from = static_cast<int>(from);
        forget_safe_stretches(count);
    }
    if (!count.complete || !may_wrap(hi, lo, channels, highest_candidate(count), count.volume))
        return;
    for (int c = 0; c < channels; ++c) {
        const mix_channel &ch = mixed[c];
        if (ch.volume < 0 || ch.volume > kLoudestChannel || ch.panning < 0 ||
            ch.panning > kRightmostPan)
            return give_up_keeping(count);
    }
    if (count.records.size() + static_cast<size_t>(channels) > count.record_limit)
        return give_up_keeping(count);
    count.stretches.push_back({count.records.size(), channels, frames, hi, lo});
    count.records.insert(count.records.end(), mixed, mixed + channels);
}

// Mixes a kept stretch again, alone, at main volume w: does any sum wrap?
bool stretch_wraps_at(const wrap_count &count, const wrap_stretch &s, int w) {
    static int64_t sums[kLongestStretch];
    mix_channel set[kMixChannels];
    std::copy_n(count.records.begin() + static_cast<std::ptrdiff_t>(s.first), s.channels, set);
    std::memset(sums, 0, sizeof(int64_t) * static_cast<size_t>(s.frames));
    sd_mix_channels_wide(set, s.channels, w, sums, s.frames);
    for (int i = 0; i < s.frames; ++i) {
        const int32_t l = mix_wide_left(sums[i]), r = mix_wide_right(sums[i]);
        if (l > kHighest || l < kLowest || r > kHighest || r < kLowest) return true;
    }
    return false;
}

// The value the device gets: the sum modulo 2^16.
int16_t device_value(int32_t sum) {
    return static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint32_t>(sum)));
}

// The furthest sums of a stretch and how many lie outside the 16-bit range.
struct stretch_sums {
    int32_t highest = 0;
    int32_t lowest = 0;
    int32_t outside = 0;
};

void add_sums(stretch_sums &into, int32_t l, int32_t r) {
    into.highest = std::max({into.highest, l, r});
    into.lowest = std::min({into.lowest, l, r});
    into.outside += (l > kHighest) + (l < kLowest) + (r > kHighest) + (r < kLowest);
}

// Counts the first `frames` frames while it writes their device values. Kept in
// lanes that the compiler turns into vector code: the count runs beside the
// mix at a small part of its cost.
stretch_sums count_and_store(int16_t *out, const int64_t *sums, int frames) {
    constexpr int kLanes = 8;
    int32_t highest[kLanes] = {}, lowest[kLanes] = {}, outside[kLanes] = {};
    int i = 0;
    for (; i + kLanes <= frames; i += kLanes) {
        for (int j = 0; j < kLanes; ++j) {
            const int32_t l = mix_wide_left(sums[i + j]), r = mix_wide_right(sums[i + j]);
            out[2 * (i + j)] = device_value(l);
            out[2 * (i + j) + 1] = device_value(r);
            const int32_t up = l > r ? l : r, down = l < r ? l : r;
            highest[j] = up > highest[j] ? up : highest[j];
            lowest[j] = down < lowest[j] ? down : lowest[j];
            outside[j] += (l > kHighest) + (l < kLowest) + (r > kHighest) + (r < kLowest);
        }
    }
    stretch_sums found;
    for (int j = 0; j < kLanes; ++j) {
        found.highest = std::max(found.highest, highest[j]);
        found.lowest = std::min(found.lowest, lowest[j]);
        found.outside += outside[j];
    }
    for (; i < frames; ++i) {
        const int32_t l = mix_wide_left(sums[i]), r = mix_wide_right(sums[i]);
        add_sums(found, l, r);
        out[2 * i] = device_value(l);
        out[2 * i + 1] = device_value(r);
    }
    return found;
}

} // namespace

void wrap_count_begin(wrap_count &count, mix_wraps *wraps, int volume, bool keep,
                      size_t record_limit) {
    *wraps = mix_wraps();
    wraps->wraps_from = volume + 1;
    count.wraps = wraps;
    count.volume = volume;
    count.keep = keep;
    count.complete = keep;
    count.record_limit = record_limit;
    count.stretches.clear();
    count.records.clear();
}

void wrap_count_segment(wrap_count &count, int16_t *out, const int64_t *sums, int frames,
                        int counted, const mix_channel *mixed, int channels) {
    const stretch_sums found = count_and_store(out, sums, counted);
    // Frames past the end of the render are only stored.
    for (int i = counted; i < frames; ++i) {
        out[2 * i] = device_value(mix_wide_left(sums[i]));
        out[2 * i + 1] = device_value(mix_wide_right(sums[i]));
    }
    mix_wraps &w = *count.wraps;
    w.samples += found.outside;
    w.highest = std::max<int64_t>(w.highest, found.highest);
    w.lowest = std::min<int64_t>(w.lowest, found.lowest);
    if (count.keep && counted > 0 && channels > 0)
        keep_stretch(count, found.highest, found.lowest, counted, mixed, channels);
}

void wrap_count_end(wrap_count &count) {
    mix_wraps &w = *count.wraps;
    w.wraps_from = std::min(w.wraps_from, count.volume);
    w.quiet_volume = -1;
    if (w.samples == 0) {
        w.quiet_volume = count.volume;
        return;
    }
    if (!count.complete) return;
    // The loudest stretches first: a volume that wraps is usually told by the first.
    std::vector<size_t> order(count.stretches.size());
    std::iota(order.begin(), order.end(), size_t{0});
    auto reach = [&](size_t i) {
        return std::max<int64_t>(count.stretches[i].highest,
                                 -1 - int64_t{count.stretches[i].lowest});
    };
    std::sort(order.begin(), order.end(), [&](size_t a, size_t b) { return reach(a) > reach(b); });
    for (int volume = w.wraps_from - 1; volume > 0; --volume) {
        bool wraps = false;
        for (size_t i : order) {
            const wrap_stretch &s = count.stretches[i];
            if (stretch_may_wrap(s, volume, count.volume) && stretch_wraps_at(count, s, volume)) {
                wraps = true;
                break;
            }
        }
        if (!wraps) {
            w.quiet_volume = volume;
            return;
        }
    }
    w.quiet_volume = 0; // no gain, no sum
}
