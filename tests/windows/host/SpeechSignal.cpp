#include "SpeechSignal.h"

#include <cstddef>
#include <cstdint>

namespace
{
// sin(2 pi x) for a phase x in [0, 1): odd polynomial on the folded quarter wave.
double sine (double x)
{
    x -= (double) (std::int64_t) x;
    double sign = 1.0;
    if (x >= 0.5)
    {
        x -= 0.5;
        sign = -1.0;
    }
    if (x > 0.25)
        x = 0.5 - x;
    const double t = x * 6.283185307179586;
    const double t2 = t * t;
    const double s = t * (1.0 - t2 / 6.0 * (1.0 - t2 / 20.0 * (1.0 - t2 / 42.0 * (1.0 - t2 / 72.0 * (1.0 - t2 / 110.0)))));
    return sign * s;
}

struct Random
{
    std::uint32_t state;
    double next() // -1 .. 1
    {
        state = state * 1664525u + 1013904223u;
        return (double) (state >> 8) / 8388608.0 - 1.0;
    }
};
} // namespace

std::vector<float> SpeechSignal::generate (double sampleRate, int frames)
{
    std::vector<float> out ((std::size_t) frames * 2, 0.0f);
    Random noise { 12345u }, phrases { 777u };

    // Phrase plan: levels in dB over time, with pauses between phrases.
    const double levels[] = { -12.0, -24.0, -6.0, -30.0, -18.0, -9.0 };
    double phase = 0.0, phraseStart = 0.0, phraseLength = 0.35, pauseLength = 0.08;
    int phraseIndex = 0;

    for (int i = 0; i < frames; ++i)
    {
        const double time = i / sampleRate;
        if (time >= phraseStart + phraseLength + pauseLength)
        {
            phraseStart = time;
            ++phraseIndex;
            phraseLength = 0.25 + 0.15 * (phrases.next() + 1.0);
            pauseLength = 0.04 + 0.05 * (phrases.next() + 1.0);
        }

        const double inPhrase = time - phraseStart;
        double voice = 0.0;
        if (inPhrase < phraseLength)
        {
            const double level = levels[phraseIndex % 6];
            double gain = 1.0; // 10^(level/20) by repeated halving steps of ~6.02 dB and a linear rest
            double db = level;
            while (db <= -6.0206)
            {
                gain *= 0.5;
                db += 6.0206;
            }
            gain *= 1.0 + db * (0.1151 + db * 0.00663);

            // Syllables: a raised-sine envelope at about 5 Hz inside the phrase's own fade.
            const double syllable = 0.5 - 0.5 * sine (inPhrase * 5.0 + 0.25);
            const double edge = inPhrase < 0.02 ? inPhrase / 0.02 : (phraseLength - inPhrase < 0.02 ? (phraseLength - inPhrase) / 0.02 : 1.0);
            const double pitch = 120.0 + 40.0 * sine (time * 1.3) + 15.0 * phraseIndex;

            phase += pitch / sampleRate;
            phase -= (double) (std::int64_t) phase;
            // Harmonics with a falling, formant-like tilt.
            const double harmonics = sine (phase) + 0.6 * sine (2.0 * phase) + 0.45 * sine (3.0 * phase) + 0.3 * sine (5.0 * phase) + 0.15 * sine (8.0 * phase);
            voice = 0.35 * gain * syllable * edge * harmonics;
        }

        const double bed = 0.001 * noise.next(); // about -60 dBFS
        out[(std::size_t) i] = (float) (voice + bed);
        out[(std::size_t) frames + (std::size_t) i] = (float) (0.9 * voice + 0.001 * noise.next());
    }
    return out;
}
