// The instruments: each sample of the module is made by one small synthesis
// function below, at the base rate (note C-3 plays it at its own pitch) unless
// its comment says otherwise. Everything is deterministic: the only noise
// source is a fixed-seed xorshift generator, and the maths is plain double.
#include "content/music/music.h"

#include <algorithm>
#include <cmath>

namespace music {
namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kRate = kBaseRate;

// xorshift32 with a fixed seed per instrument, so each sample's noise is
// independent of the order in which the samples are made.
struct noise_source {
    uint32_t s;
    explicit noise_source(uint32_t seed) : s(seed ? seed : 1u) {}
    double next() { // uniform in [-1, 1)
        s ^= s << 13;
        s ^= s >> 17;
        s ^= s << 5;
        return (double)s / 2147483648.0 - 1.0;
    }
};

// Two-pole state-variable filter (trapezoidal form); cutoff may change per sample.
struct state_filter {
    double ic1 = 0, ic2 = 0;
    double lp = 0, bp = 0, hp = 0;
    void run(double x, double cutoff, double q, double rate = kRate) {
        cutoff = std::min(cutoff, rate * 0.45);
        double g = std::tan(kPi * cutoff / rate);
        double k = 1.0 / q;
        double a1 = 1.0 / (1.0 + g * (g + k));
        double v3 = x - ic2;
        double v1 = a1 * ic1 + g * a1 * v3;
        double v2 = ic2 + g * v1;
        ic1 = 2 * v1 - ic1;
        ic2 = 2 * v2 - ic2;
        lp = v2;
        bp = v1;
        hp = x - k * v1 - v2;
    }
};

// Band-limited sawtooth (polyBLEP) for the one-shot sounds.
struct saw_wave {
    double phase = 0;
    double next(double freq, double rate = kRate) {
        double dt = freq / rate;
        double v = 2 * phase - 1;
        if (phase < dt) {
            double t = phase / dt;
            v -= t + t - t * t - 1;
        } else if (phase > 1 - dt) {
            double t = (phase - 1) / dt;
            v -= t * t + t + t + 1;
        }
        phase += dt;
        if (phase >= 1) phase -= 1;
        return v;
    }
};

int seconds_to_bytes(double s, double rate = kRate) {
    int n = (int)(s * rate);
    return n & ~1;
}

// A sine whose frequency may change from one sample to the next: the phase adds up
// 2 pi f / kRate, so a falling pitch glides without a jump.
struct swept_sine {
    double ph = 0;
    double next(double f) {
        ph += 2 * kPi * f / kRate;
        return std::sin(ph);
    }
};

// The drums' samples: n values of sound(t), t in seconds at kRate.
template <class F> std::vector<double> render(int n, F sound) {
    std::vector<double> x(n);
    for (int i = 0; i < n; ++i) x[i] = sound(i / kRate);
    return x;
}

// Scales to the given peak and rounds to signed 8 bits. A one-shot is cut
// where its decay has rounded away (nothing of it is left but zeros and
// ones), gets a short fade at the end, and starts with two zero bytes: the
// mixer keeps adding a finished one-shot's first byte, so it must be silence.
// Drums pass a DC blocker first, so their decays settle on zero.
mod_sample finish(const char *name, std::vector<double> x, int volume, double peak = 124.0,
                  bool one_shot = true, bool block_dc = false, double rate = kRate) {
    if (block_dc) {
        double prev_in = 0, prev_out = 0;
        const double r = 1.0 - 2 * kPi * 12.0 / rate; // about 12 Hz
        for (double &v : x) {
            double out = v - prev_in + r * prev_out;
            prev_in = v;
            prev_out = out;
            v = out;
        }
    }
    double m = 1e-9;
    for (double v : x) m = std::max(m, std::fabs(v));
    std::vector<int> q(x.size());
    for (size_t i = 0; i < x.size(); ++i)
        q[i] = (int)std::clamp(std::lround(x[i] * peak / m), -127L, 127L);
    if (one_shot) {
        size_t end = q.size();
        while (end > 2 && std::abs(q[end - 1]) <= 1) --end;
        end = std::min(q.size(), end + 8);
        q.resize(end);
        if (q.size() & 1) q.push_back(0);
        size_t fade = std::min<size_t>(q.size() / 4, 64);
        for (size_t i = 0; i < fade; ++i) {
            int &v = q[q.size() - 1 - i];
            v = (int)std::lround(v * (double)i / (double)fade);
        }
        q[0] = q[1] = 0;
    } else if (q.size() & 1) {
        q.push_back(0);
    }
    mod_sample s;
    s.name = name;
    s.volume = volume;
    s.data.assign(q.begin(), q.end());
    return s;
}

// Soft saturation: brings the peaks down so the sound sits louder in 8 bits.
void saturate(std::vector<double> &x, double drive) {
    double m = 1e-9;
    for (double v : x) m = std::max(m, std::fabs(v));
    for (double &v : x) v = std::tanh(drive * v / m);
}

// ---- drums -------------------------------------------------------------

// Kick: a sine falling from 160 Hz to 44 Hz with a short noise click, softly saturated.
mod_sample kick() {
    noise_source rnd(0x1001);
    swept_sine tone;
    std::vector<double> x = render(seconds_to_bytes(0.32), [&](double t) {
        double body = tone.next(44 + 116 * std::exp(-t * 28)) * std::exp(-t * 9.0);
        double click = rnd.next() * std::exp(-t * 400) * 0.5;
        return std::tanh(1.6 * (body + click));
    });
    return finish("kick", x, 64, 124.0, true, true);
}

// Snare: two damped tones for the shell, dropping a little in pitch as a
// struck head does, band-passed noise for the wires and a short high sizzle on
// top, saturated so the body holds up against the kick over its first 100 ms.
// Made at kHighRate.
mod_sample snare() {
    const double rate = kHighRate;
    noise_source rnd(0x2002);
    state_filter f, g;
    swept_sine low, high;
    int n = seconds_to_bytes(0.26, rate);
    std::vector<double> x(n);
    for (int i = 0; i < n; ++i) {
        double t = i / rate;
        double drop = 1 + 0.25 * std::exp(-t * 60);
        double tone =
            (low.next(0.5 * 180 * drop) + 0.6 * high.next(0.5 * 330 * drop)) * std::exp(-t * 17);
        double noise = rnd.next();
        f.run(noise, 2400, 0.7, rate);
        g.run(noise, 9000, 0.7, rate);
        double wires = (f.bp + 0.6 * f.hp) * std::exp(-t * 12);
        double sizzle = g.hp * std::exp(-t * 24);
        x[i] = 1.1 * tone + 1.3 * wires + 0.6 * sizzle;
    }
    saturate(x, 2.2);
    return finish("snare", x, 64, 124.0, true, true, rate);
}
// Hats: high-passed noise plus a few square partials for a metallic edge, with
// a band of sheen near 11 kHz. Made at kHighRate.
std::vector<double> metal(double seconds, double decay, uint32_t seed) {
    const double rate = kHighRate;
    noise_source rnd(seed);
    state_filter f, g;
    int n = seconds_to_bytes(seconds, rate);
    std::vector<double> x(n);
    static const double partials[] = {3310, 4700, 5810, 6740, 8830};
    for (int i = 0; i < n; ++i) {
        double t = i / rate;
        double sq = 0;
        for (double p : partials) sq += std::sin(2 * kPi * p * t) > 0 ? 0.2 : -0.2;
        double noise = rnd.next();
        f.run(noise + 0.4 * sq, 7500, 0.8, rate);
        g.run(noise, 11000, 1.2, rate);
        x[i] = (f.hp + 1.0 * g.bp) * std::exp(-t * decay);
    }
    return x;
}
mod_sample hat() {
    return finish("hat closed", metal(0.07, 70, 0x3003), 64, 124.0, true, true, kHighRate);
}
mod_sample openhat() {
    return finish("hat open", metal(0.38, 9, 0x4004), 54, 124.0, true, true, kHighRate);
}

// Clap: three quick bursts of band-passed noise, then a short tail; the
// bursts carry some of the noise's top. Made at kHighRate.
mod_sample clap() {
    const double rate = kHighRate;
    noise_source rnd(0x5005);
    state_filter f, g;
    int n = seconds_to_bytes(0.30, rate);
    std::vector<double> x(n);
    for (int i = 0; i < n; ++i) {
        double t = i / rate;
        double bursts = 0;
        for (int b = 0; b < 3; ++b) {
            double tb = t - b * 0.011;
            if (tb >= 0 && b < 2) bursts += std::exp(-tb * 220);
        }
        double tail = t >= 0.022 ? std::exp(-(t - 0.022) * 18) : 0.0;
        double noise = rnd.next();
        f.run(noise, 1250, 1.6, rate);
        g.run(noise, 6000, 0.7, rate);
        x[i] = f.bp * (bursts + tail) + 0.7 * g.hp * (bursts + 0.3 * tail);
    }
    return finish("clap", x, 52, 124.0, true, true, rate);
}

// Crash: noisy metal with a long decay, its top dying faster than its body.
// Made at kHighRate.
mod_sample crash() {
    const double rate = kHighRate;
    noise_source rnd(0x6006);
    state_filter f, g;
    int n = seconds_to_bytes(1.7, rate);
    std::vector<double> x(n);
    for (int i = 0; i < n; ++i) {
        double t = i / rate;
        double ring = 0;
        static const double partials[] = {3120, 3870, 4440, 5330, 6210, 7020, 8450, 9890};
        for (double p : partials) ring += std::sin(2 * kPi * p * t);
        f.run(rnd.next() + 0.08 * ring, 2600, 0.6, rate);
        g.run(f.hp, 13000 * (0.55 + 0.45 * std::exp(-t * 3)), 0.7, rate);
        double env = std::exp(-t * 2.8) * (1 - std::exp(-t * 900));
        x[i] = g.lp * env;
    }
    return finish("crash", x, 54, 124.0, true, true, rate);
}

// Tom: a pitched membrane, falling a few semitones; played at several notes in fills.
mod_sample tom() {
    noise_source rnd(0x7007);
    swept_sine tone;
    std::vector<double> x = render(seconds_to_bytes(0.40), [&](double t) {
        double body = std::tanh(1.3 * tone.next(130 + 60 * std::exp(-t * 14)) * std::exp(-t * 8));
        return body + 0.15 * rnd.next() * std::exp(-t * 60);
    });
    return finish("tom", x, 50, 124.0, true, true);
}

// Boom: a sub drop with a noise crack, for the hits the picture flashes on.
mod_sample boom() {
    noise_source rnd(0x8008);
    state_filter f;
    swept_sine tone;
    std::vector<double> x = render(seconds_to_bytes(1.2), [&](double t) {
        double body = std::tanh(1.8 * tone.next(36 + 60 * std::exp(-t * 6)) * std::exp(-t * 3.2));
        f.run(rnd.next(), 900 + 3000 * std::exp(-t * 10), 0.7);
        double crack = f.lp * std::exp(-t * 7);
        return body + 0.6 * crack;
    });
    return finish("boom", x, 60, 124.0, true, true);
}

// Riser: noise through a band-pass sweeping up, with a rising saw underneath, growing louder.
// Made at the rate of kRiserNote.
mod_sample riser() {
    const double rate = note_rate(kRiserNote);
    noise_source rnd(0x9009);
    state_filter f;
    saw_wave saw, saw2;
    int n = seconds_to_bytes(3.84, rate);
    std::vector<double> x(n);
    for (int i = 0; i < n; ++i) {
        double u = (double)i / n;
        double fc = 250 * std::pow(16.0, u); // up to 4 kHz
        f.run(rnd.next(), fc, 2.5, rate);
        double tone =
            saw.next(110 * std::pow(4.0, u), rate) + saw2.next(110.7 * std::pow(4.0, u), rate);
        double env = 0.35 + 0.65 * std::pow(u, 1.5);
        x[i] = env * (f.bp * 1.4 + 0.18 * tone);
    }
    return finish("riser", x, 48);
}

// Downer: the opposite sweep with a falling tone, for the breaks.
mod_sample downer() {
    noise_source rnd(0xA00A);
    state_filter f;
    int n = seconds_to_bytes(1.6);
    std::vector<double> x(n);
    swept_sine tone;
    for (int i = 0; i < n; ++i) {
        double t = i / kRate;
        double u = (double)i / n;
        f.run(rnd.next(), 5000 * std::pow(0.04, u), 2.0);
        double falling = tone.next(220 * std::pow(0.25, u));
        double env = (1 - std::exp(-t * 60)) * std::pow(1 - u, 1.5);
        x[i] = env * (f.bp * 1.2 + 0.35 * falling);
    }
    return finish("downer", x, 44);
}

// Swell: a cymbal played backwards, 16 rows long, peaking on the next downbeat.
mod_sample swell() {
    noise_source rnd(0xE00E);
    state_filter f;
    int n = seconds_to_bytes(1.92);
    std::vector<double> x(n);
    for (int i = 0; i < n; ++i) {
        double t = (n - 1 - i) / kRate; // time as the cymbal would decay, reversed
        f.run(rnd.next(), 3000, 0.6);
        x[i] = (f.hp + 0.3 * f.bp) * std::exp(-t * 2.2);
    }
    return finish("swell", x, 40);
}

// ---- looped tones ------------------------------------------------------
// A looped tone is additive: harmonic h of a fundamental that fits k whole
// cycles into the loop's length L, so the waveform repeats exactly every L
// bytes. The mixer plays loop_start + 1 .. loop_end; with a period of L the
// byte after loop_end would equal the byte at loop_start + 1, so the loop
// joins without a click. An attack of `attack` bytes precedes the loop.

struct loop_shape {
    double pitch;    // Hz at note C-3
    int cycles;      // whole cycles in one loop
    double attack_s; // length of the part before the loop
};

// weight(h) gives harmonic h's amplitude in the loop; bright(h, t) adds a
// decaying extra during the attack (must be ~0 when the loop starts).
template <class W, class B>
mod_sample looped(const char *name, const loop_shape &s, int volume, W weight, B bright,
                  double rate = kRate) {
    int len = (int)std::lround(s.cycles * rate / s.pitch) & ~1;
    double f0 = s.cycles * rate / len; // the exact pitch that makes the loop periodic
    int attack = seconds_to_bytes(s.attack_s, rate);
    int n = attack + len + 2;
    std::vector<double> x(n, 0.0);
    int harmonics = (int)(rate * 0.45 / f0);
    for (int h = 1; h <= harmonics; ++h) {
        double w = weight(h);
        for (int i = 0; i < n; ++i) {
            double t = (double)i / rate;
            // Phase from the integer index modulo the loop length keeps the
            // loop exactly periodic despite rounding.
            double ph = 2 * kPi * (double)h * s.cycles * (double)(i % len) / len;
            x[i] += (w + bright(h, t)) * std::sin(ph);
        }
    }
    // Attack envelope: a few milliseconds up from zero.
    int rise = std::min(attack, seconds_to_bytes(0.004, rate));
    for (int i = 0; i < rise; ++i) x[i] *= (double)i / rise;
    x[0] = x[1] = 0;
    mod_sample out = finish(name, x, volume, 120.0, false);
    out.loop_start = attack;
    out.loop_length = len;
    // Byte n - 1 follows the loop's end and is never played; keep the period there too.
    return out;
}

// Bass: a low-passed saw with a sub sine and a plucky bright attack. C-3 plays C3.
mod_sample bass() {
    return looped(
        "bass", {130.81, 20, 0.16}, 30,
        [](int h) {
            double w = 1.0 / h / (1 + std::pow(h / 10.0, 2));
            return h == 1 ? w + 0.3 : w;
        },
        [](int h, double t) { return h > 1 ? 0.5 / h * std::exp(-t * 30) : 0.0; });
}

// Lead: a hollow square-ish tone (odd harmonics strong, even ones weaker) with
// some air: a gentle shelf of upper harmonics. Made at kHighRate: C-4 plays C5.
mod_sample lead() {
    // Twenty harmonics (up to about 10.5 kHz at C5): the lead's highest note,
    // B5, plays the sample at 1.9 times that, and content past the output's
    // 22 kHz would fold back down, since the mixer does not interpolate.
    return looped(
        "lead", {523.25, 41, 0.08}, 40,
        [](int h) {
            if (h > 20) return 0.0;
            double body = (h % 2 ? 1.0 : 0.35) / h / (1 + std::pow(h / 8.0, 2));
            double air = h >= 6 ? 0.07 / std::sqrt((double)h) : 0.0;
            return body + air;
        },
        [](int h, double t) { return h > 2 && h <= 20 ? 0.3 / h * std::exp(-t * 60) : 0.0; },
        kHighRate);
}

// Pad: three detuned saws, quantised to whole hertz over a one-second loop so
// that the beating repeats exactly. C-3 plays C4; chords come from arpeggios.
mod_sample pad() {
    const int len = (int)kRate & ~1; // about one second
    const double voices[3] = {261.0, 262.0, 263.0};
    int attack = seconds_to_bytes(0.30);
    int n = attack + len + 2;
    std::vector<double> x(n, 0.0);
    for (double v : voices) {
        double f0 = v * kRate / len; // whole cycles in the loop
        int cycles = (int)v;
        int harmonics = (int)(kRate * 0.45 / f0);
        for (int h = 1; h <= harmonics; ++h) {
            double w = 1.0 / h / (1 + std::pow(h * f0 / 2400.0, 2));
            for (int i = 0; i < n; ++i) {
                double ph = 2 * kPi * (double)h * cycles * (double)(i % len) / len + v;
                x[i] += w * std::sin(ph);
            }
        }
    }
    for (int i = 0; i < attack; ++i) x[i] *= std::sin(0.5 * kPi * i / attack);
    x[0] = x[1] = 0;
    mod_sample out = finish("pad", x, 36, 120.0, false);
    out.loop_start = attack;
    out.loop_length = len;
    return out;
}

// ---- one-shot tones ----------------------------------------------------

// Pluck: harmonics that die away faster the higher they are. C-3 plays C5.
mod_sample pluck() {
    int n = seconds_to_bytes(0.6);
    std::vector<double> x(n, 0.0);
    const double f0 = 523.25;
    for (int h = 1; h * f0 < kRate * 0.45; ++h) {
        double w = 1.0 / h;
        double d = 5 + 4.0 * h * h;
        for (int i = 0; i < n; ++i) {
            double t = i / kRate;
            x[i] += w * std::exp(-t * d) * std::sin(2 * kPi * h * f0 * t);
        }
    }
    return finish("pluck", x, 32);
}

// Bell: two-operator FM with a slow decay. C-3 plays C5.
mod_sample bell() {
    int n = seconds_to_bytes(1.57);
    std::vector<double> x(n);
    const double f0 = 523.25;
    for (int i = 0; i < n; ++i) {
        double t = i / kRate;
        double index = 2.2 * std::exp(-t * 4);
        double mod = std::sin(2 * kPi * f0 * 3.5 * t) * index;
        x[i] = std::sin(2 * kPi * f0 * t + mod) * std::exp(-t * 2.8);
    }
    return finish("bell", x, 40);
}

// A held chord: each note two detuned saws through a low-pass that opens and
// settles; swells in, holds and releases so it fills a bar (16 rows, 1.92 s).
std::vector<double> chord_voices(const double *freqs, int count, double seconds, double attack,
                                 double release, double cutoff, uint32_t seed,
                                 double rate = kRate) {
    noise_source rnd(seed);
    int n = seconds_to_bytes(seconds, rate);
    std::vector<double> x(n, 0.0);
    for (int v = 0; v < count; ++v) {
        saw_wave a, b;
        a.phase = (rnd.next() + 1) / 2;
        b.phase = (rnd.next() + 1) / 2;
        state_filter f;
        for (int i = 0; i < n; ++i) {
            double t = i / rate;
            double s = a.next(freqs[v] * 1.0035, rate) + b.next(freqs[v] * 0.9965, rate);
            double fc = cutoff * (0.6 + 0.8 * std::exp(-t * 3) + 0.15 * std::sin(t * 2.1 + v));
            f.run(s, fc, 0.9, rate);
            x[i] += f.lp;
        }
    }
    for (int i = 0; i < n; ++i) {
        double t = i / rate;
        double env = std::min(1.0, t / attack);
        if (t > seconds - release) env *= std::max(0.0, (seconds - t) / release);
        x[i] *= env * env;
    }
    return x;
}

mod_sample chord(const char *name, std::initializer_list<double> freqs, uint32_t seed) {
    std::vector<double> f(freqs);
    std::vector<double> x = chord_voices(f.data(), (int)f.size(), 1.95, 0.03, 0.15, 3400, seed);
    saturate(x, 2.0);
    return finish(name, x, 40);
}

// Stab: a short bright A minor chord for the stutter hits.
mod_sample stab() {
    const double f[] = {220.0, 261.63, 329.63, 440.0, 523.25};
    std::vector<double> x = chord_voices(f, 5, 0.35, 0.003, 0.30, 4200, 0xB00B);
    return finish("stab am", x, 48);
}

// The last chord: A major with an added ninth, bloom then a slow fall that
// keeps it sounding through the show's last row (40 rows, 4.80 s after it is
// struck); it is released over that row and gone as the show ends (4.92 s).
// Made at the rate of kFinalNote.
mod_sample final_chord() {
    const double rate = note_rate(kFinalNote);
    const double f[] = {110.0, 164.81, 220.0, 277.18, 329.63, 493.88};
    const double seconds = 4.93;
    int n = seconds_to_bytes(seconds, rate);
    std::vector<double> x = chord_voices(f, 6, seconds, 0.02, 0.13, 1800, 0xF1A1, rate);
    for (int i = 0; i < n; ++i) x[i] *= std::exp(-(i / rate) * 0.3);
    return finish("final a", x, 52);
}

} // namespace

// Drone for the intro: low A fifths through a slowly opening filter. It is
// made at the rate of kDroneNote and played there, so the bytes the other
// samples leave last about 15 s.
mod_sample make_drone(int bytes) {
    bytes = std::max(bytes & ~1, 4);
    const double rate = note_rate(kDroneNote);
    const double f[] = {55.0, 55.3, 82.41, 110.0, 110.4, 164.81};
    std::vector<double> x(bytes, 0.0);
    noise_source rnd(0xD0D0);
    double seconds = bytes / rate;
    for (double fr : f) {
        saw_wave a;
        a.phase = (rnd.next() + 1) / 2;
        state_filter flt;
        for (int i = 0; i < bytes; ++i) {
            double t = i / rate;
            // Kept below about 700 Hz: played at under half the base rate
            // without interpolation, brighter content would come back as
            // images around the playback rate (about 7.4 kHz).
            double fc =
                180 + 480 * std::pow(std::sin(kPi * t / seconds), 2) + 60 * std::sin(t * 1.3 + fr);
            flt.run(a.next(fr, rate), fc, 1.4, rate);
            x[i] += flt.lp;
        }
    }
    for (int i = 0; i < bytes; ++i) {
        double t = i / rate;
        double env = std::min(1.0, t / 3.0) * std::min(1.0, (seconds - t) / 3.5);
        x[i] *= env;
    }
    // Not a one-shot cut: the drone's length is fixed by the budget, and its
    // envelope already falls to zero at the last byte.
    mod_sample out = finish("drone", x, 48, 124.0, false);
    out.data[0] = out.data[1] = 0;
    return out;
}

std::vector<mod_sample> make_samples(int drone_bytes) {
    std::vector<mod_sample> s(kSlotCount);
    s[kKick - 1] = kick();
    s[kSnare - 1] = snare();
    s[kHat - 1] = hat();
    s[kOpenHat - 1] = openhat();
    s[kClap - 1] = clap();
    s[kCrash - 1] = crash();
    s[kTom - 1] = tom();
    s[kBoom - 1] = boom();
    s[kRiser - 1] = riser();
    s[kDowner - 1] = downer();
    s[kBass - 1] = bass();
    s[kLead - 1] = lead();
    s[kPluck - 1] = pluck();
    s[kPad - 1] = pad();
    // Chord voicings in the middle register (Hz); C-3 plays them as written.
    s[kChordAm - 1] = chord("chord am", {220.0, 261.63, 329.63, 440.0}, 0xC001);
    s[kChordF - 1] = chord("chord f", {174.61, 220.0, 261.63, 349.23}, 0xC002);
    s[kChordC - 1] = chord("chord c", {196.0, 261.63, 329.63, 392.0}, 0xC003);
    s[kChordG - 1] = chord("chord g", {196.0, 246.94, 293.66, 392.0}, 0xC004);
    s[kChordDm - 1] = chord("chord dm", {220.0, 293.66, 349.23, 440.0}, 0xC005);
    s[kChordEm - 1] = chord("chord em", {164.81, 196.0, 246.94, 329.63}, 0xC006);
    s[kChordE - 1] = chord("chord e", {164.81, 207.65, 246.94, 329.63}, 0xC007);
    s[kChordBb - 1] = chord("chord bb", {174.61, 233.08, 293.66, 349.23}, 0xC008);
    s[kFinal - 1] = final_chord();
    s[kDrone - 1] = make_drone(drone_bytes);
    s[kStab - 1] = stab();
    s[kBell - 1] = bell();
    s[kSwell - 1] = swell();
    return s;
}

} // namespace music
