#include "demo/show.h"

#include "demo/timeline.h"
#include "data/catalogue.h"
#include "effects/kokko.h"
#include "effects/maf.h"
#include "effects/mosaic.h"
#include "effects/post.h"
#include "effects/text.h"
#include "effects/tunneli.h"
#include "effects/video.h"
#include "player/random.h"

#include <cctype>
#include <cmath>
#include <cstring>

namespace {

constexpr int kMosaicCell = 40;
constexpr double kFilmPower = 1.7;
constexpr double kFilmOffset = 40000.0;
constexpr double kSpeedStep = 0.05;

unsigned char buf[kFrameBytes], buf2[kFrameBytes];
unsigned char *displaybuf = buf;

show_loop_state state = {-1, -1, 0, 0};

// A column held in hundredths: integer to float, widened to double, times 0.01 in double,
// stored as float. (float)(v * 0.01f) would differ in the last bit for some values.
float hundredths(int32_t v) {
    return static_cast<float>(static_cast<double>(static_cast<float>(v)) * 0.01);
}

} // namespace

void show_init_tables() {
    init_filter();
    init_maf();
    mosaic_init(kMosaicCell); // mosaic and halftone are prepared although no part runs them
    halftone_init(kFrameWidth, kFrameHeight);
    init_tunneli();
}

void show_reset() {
    state = {-1, -1, 0, 0};
    std::memset(buf, 0, sizeof buf);
    std::memset(buf2, 0, sizeof buf2);
    displaybuf = buf;
}

const show_loop_state &show_state() {
    return state;
}

void show_start_of_part(show_loop_state &s, int part_row, int32_t triggers, int32_t frame_clock,
                        show_plan *plan) {
    // Only a part that carries one of the action flags becomes the last part row; a part with
    // none of them leaves it alone.
    const int32_t action = osat_start_action(triggers);
    if (action != 0 && part_row != s.last_part_row) {
        s.last_part_row = part_row;
        if (action == kTrigBlox)
            s.blox_mark = frame_clock;
        else if (action == kTrigFilm)
            s.film_mark = frame_clock;
        else if (action == kTrigClearFeedback)
            plan->clear_kokko = true;
        else
            ++plan->zero_frames; // kTrigRestartClip
    }
    // Independent of the above: each row with flag 1 reverses the direction once.
    if ((triggers & kTrigReverse) && part_row != s.last_reversal_row) {
        ++plan->turns;
        s.last_reversal_row = part_row;
    }
}

void show_apply_keys(show_plan *p, const int *keys, int nkeys) {
    // Keys change the selectors and the speed for this frame only; Return and Space act on
    // state that lasts (the clip's position, the direction).
    for (int i = 0; i < nkeys; ++i) {
        switch (keys[i]) {
        case kKeyReturn:
            ++p->zero_frames;
            break;
        case kKeyEscape:
            p->quit = true;
            break;
        case kKeySpace:
            ++p->turns;
            break;
        case kKeyUp: // float widened to double, plus 0.05, stored as float
            p->video_speed = static_cast<float>(static_cast<double>(p->video_speed) + kSpeedStep);
            break;
        case kKeyDown:
            if (p->video_speed > 0)
                p->video_speed =
                    static_cast<float>(static_cast<double>(p->video_speed) - kSpeedStep);
            break;
        case kKeyF1:
            p->kokko_selector = (p->kokko_selector + 1) & 3;
            break;
        case kKeyF2:
            p->maf_selector = (p->maf_selector + 1) & 3;
            break;
        case kKeyF3:
            p->blox_selector = (p->blox_selector + 1) % 3;
            break;
        case kKeyF4:
            p->filmi_switch ^= 1;
            break;
        default:
            break; // other keys do nothing
        }
    }
}

show_plan show_plan_frame(int32_t frame_clock, int32_t music_position, const int *keys, int nkeys) {
    show_plan p{};
    p.frame_clock = frame_clock;
    p.music_position = music_position;
    p.quit = music_position > kLastPosition;

    p.part_row = osat_row(music_position);
    p.text_row = tekstit_row(music_position);
    // Both tables start at key 0 and the loop never passes a negative position; should one
    // come in anyway, take the first rows rather than read before the tables.
    if (p.part_row < 0) p.part_row = 0;
    if (p.text_row < 0) p.text_row = 0;

    const int32_t *text = tekstit[p.text_row];
    p.text_index = text[kTekstitIndex];
    p.text_x = text[kTekstitX];
    p.text_y = text[kTekstitY];

    const osat_part part = osat_decode(p.part_row);
    p.clip = part.clip;
    p.tunnel = part.tunnel;
    p.draw_video = part.draw_video;
    p.video_speed = hundredths(part.video_speed);
    p.film_timing = (part.triggers & kTrigFilm) != 0;
    p.speed_factor = hundredths(part.speed_factor);

    p.kokko_selector = (part.filter_bits & kFilterFeedback) != 0;
    p.blox_selector = (part.filter_bits & kFilterBlocks) != 0;
    p.maf_selector = (part.filter_bits & kFilterBlur) != 0;
    p.filmi_switch = (part.filter_bits & kFilterFilmStrip) != 0;

    show_start_of_part(state, p.part_row, part.triggers, frame_clock, &p);
    show_apply_keys(&p, keys, nkeys);

    // Arguments of the chain.
    p.tunnel_threshold = static_cast<int>(100.0f * p.speed_factor); // float product, truncated
    p.maf_length = static_cast<int>((std::sin(frame_clock * 0.03) + 1) * 25 + 10); // 10..60
    // The time since the blox mark goes through a float before it is widened.
    const double d = static_cast<double>(static_cast<float>(frame_clock - state.blox_mark));
    p.blox_a = static_cast<int>(0.5 * d);
    p.blox_b = static_cast<int>(0.12 * d);
    const float film_time =
        p.film_timing ? static_cast<float>(std::pow(
                            static_cast<double>(frame_clock - state.film_mark), kFilmPower))
                      : static_cast<float>(frame_clock);
    p.film_position = static_cast<float>(
        static_cast<double>(film_time) * 0.015 * static_cast<double>(p.speed_factor) + kFilmOffset);
    return p;
}

const unsigned char *show_frame(int32_t frame_clock, int32_t music_position, const int *keys,
                                int nkeys, bool *quit) {
    const show_plan p = show_plan_frame(frame_clock, music_position, keys, nkeys);
    video_clip *clip = &videot[p.clip];

    // Lasting actions of the part's start and of Return and Space. Restarting the clip and
    // turning the direction touch different state, so their relative order does not matter.
    if (p.clear_kokko) clear_old_kokko();
    for (int i = 0; i < p.zero_frames; ++i) video_zero_frame(clip);
    for (int i = 0; i < p.turns; ++i) video_turn_direction();

    // The effect chain, in this exact order. buf is never cleared: each frame starts from the
    // previous frame's picture.
    if (p.tunnel) tunneli(buf, frame_clock, p.tunnel_threshold);
    set_video_spd(p.video_speed);
    if (p.draw_video) show_video(buf, clip, frame_clock * 20, 16 - p.tunnel);
    if (p.text_index != kNoText)
        text_put(displaybuf, p.text_x, p.text_y, p.text_index, frame_clock);
    if (p.maf_selector != 0) {
        vert_maf(buf, buf2, 0, 0, 0, 0, kFrameWidth, kFrameHeight, kFrameWidth, kFrameHeight,
                 p.maf_length);
        std::memcpy(buf, buf2, kFrameBytes);
    }
    switch (p.kokko_selector) {
    case 1:
        filter_kokko(displaybuf, frame_clock, 250, 0, 0);
        break;
    case 2:
        filter_kokko(displaybuf, frame_clock, 245, 0, 0);
        break;
    case 3:
        filter_kokko(displaybuf, frame_clock, 250, 1, 0);
        break;
    default:
        break;
    }
    switch (p.blox_selector) {
    case 1:
        blox(buf, 20, p.blox_a, p.blox_b);
        break;
    case 2:
        blox(buf, 32, 244, 0);
        break;
    default:
        break;
    }
    noise(buf, frame_clock);
    if (p.filmi_switch == 1) {
        filmi(buf2, buf, p.film_position);
        displaybuf = buf2;
    }

    const unsigned char *present = displaybuf;
    displaybuf = buf; // back to buf for the next frame once this one is handed out
    if (quit) *quit = p.quit;
    return present;
}

bool show_skip_frame(int32_t frame_clock, int32_t music_position) {
    const show_plan p = show_plan_frame(frame_clock, music_position, nullptr, 0);
    video_clip *clip = &videot[p.clip];
    if (p.clear_kokko) clear_old_kokko();
    for (int i = 0; i < p.zero_frames; ++i) video_zero_frame(clip);
    for (int i = 0; i < p.turns; ++i) video_turn_direction();
    set_video_spd(p.video_speed);
    if (p.draw_video) video_advance(clip, frame_clock * 20);
    if (p.text_index != kNoText) pt_rand(); // text_put draws once per call
    if (p.kokko_selector != 0) filter_kokko_skip();
    displaybuf = buf;
    return p.quit;
}

int show_display_flags(int argc, const char *const *argv) {
    const char *name = (argc > 0 && argv[0]) ? argv[0] : "";
    size_t n = std::strlen(name);
    // On Windows the name may carry its extension: nitratew.exe is named "nitratew".
    const char kExe[] = ".exe";
    bool exe = n >= 4;
    for (size_t i = 0; exe && i < 4; ++i)
        exe = std::tolower(static_cast<unsigned char>(name[n - 4 + i])) == kExe[i];
    if (exe) n -= 4;
    const bool named_w = n > 0 && name[n - 1] == 'w';
    const bool dash_w = argc == 2 && argv[1] && std::strcmp(argv[1], "-w") == 0;
    return (named_w || dash_w) ? 2 : 0;
}

void show_save(show_frame_state *out) {
    out->loop = state;
    std::memcpy(out->buf, buf, sizeof buf);
    std::memcpy(out->buf2, buf2, sizeof buf2);
}

void show_restore(const show_frame_state &in) {
    state = in.loop;
    std::memcpy(buf, in.buf, sizeof buf);
    std::memcpy(buf2, in.buf2, sizeof buf2);
    displaybuf = buf;
}
