/*
 * Stereo SSE versions of an IIR cascade and a compressor, with left in lane 0 and right in lane 1
 * of each register. The cascade copies its section coefficients once in add. Its process then runs
 * the sections in groups of up to three over the whole buffer, and the groups are linked by shared
 * history. The compressor precomputes broadcast constants in its constructor. Its process then
 * alternates, chunk by chunk, between a vectorised gain computer and a per-sample loop that
 * smooths and applies the gain and also runs the level follower for the next chunk.
 */
#pragma once

#include <juce_dsp/juce_dsp.h>
#include <tqfx/StereoLanes.h>

#include <emmintrin.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

/** The limits our nodes are measured against, written the fast way with SSE and nothing else:
    no parameters, locks, crossfades, graph or guards against broken input. */

/** A cascade of first- and second-order sections (JUCE's designs) on a stereo buffer: both
    channels in one register, every section per sample, state in registers for the block. */
class BareStereoCascade
{
public:
    using Coefficients = juce::dsp::IIR::Coefficients<float>;
    using CoefficientList = juce::ReferenceCountedArray<Coefficients>;

    BareStereoCascade() = default;
    explicit BareStereoCascade (const CoefficientList& list) { add (list); }

    // Appends the sections, then resets all history to zero, so adding after processing restarts
    // every section from silence.
    void add (const CoefficientList& list)
    {
        for (auto* c : list)
        {
            const auto* v = c->coefficients.begin();
            const auto secondOrder = c->getFilterOrder() == 2;
            // JUCE keeps coefficients divided by a0: b0, b1, b2, a1, a2 for second order and b0,
            // b1, a1 for first order. A first-order section therefore takes v[2] as a1 and gets
            // zeros for b2 and a2.
            sections.push_back ({ v[0], v[1], secondOrder ? v[2] : 0.0f, secondOrder ? v[3] : v[2], secondOrder ? v[4] : 0.0f });
        }

        // Entry k holds the inputs of section k, which are also the outputs of section k - 1. The
        // extra last entry holds the final section's outputs, so four sections use five entries.
        state.assign (sections.size() + 1, {});
    }

    void process (juce::AudioBuffer<float>& buffer)
    {
        switch (sections.size())
        {
            case 0:
                return;
            case 1:
                run<1> (buffer, 0);
                return;
            case 2:
                run<2> (buffer, 0);
                return;
            default:
                // Groups of up to three run over the whole buffer one after another, in order.
                // Four sections give run<3> at 0, then run<1> at 3. The two are joined by
                // state[3]: the first group writes it as output history and the second reads it as
                // input history.
                for (size_t first = 0; first < sections.size(); first += 3)
                {
                    switch (std::min ((size_t) 3, sections.size() - first))
                    {
                        case 1:
                            run<1> (buffer, first);
                            break;
                        case 2:
                            run<2> (buffer, first);
                            break;
                        default:
                            run<3> (buffer, first);
                            break;
                    }
                }
        }
    }

private:
    struct Section
    {
        float b0, b1, b2, a1, a2;
    };

    struct History
    {
        float x1[2] {}, x2[2] {}; // inputs of the section, which are the outputs of the one before
    };

    // Coefficients are broadcast to all lanes; histories go into lanes 0 (left) and 1 (right).
    template <int n>
    void run (juce::AudioBuffer<float>& buffer, size_t first)
    {
        auto* left = buffer.getWritePointer (0);
        auto* right = buffer.getWritePointer (1);
        __m128 b0[n], b1[n], b2[n], a1[n], a2[n], h1[n + 1], h2[n + 1];

        for (int k = 0; k < n; ++k)
        {
            const auto& s = sections[first + (size_t) k];
            b0[k] = _mm_set1_ps (s.b0);
            b1[k] = _mm_set1_ps (s.b1);
            b2[k] = _mm_set1_ps (s.b2);
            a1[k] = _mm_set1_ps (s.a1);
            a2[k] = _mm_set1_ps (s.a2);
        }

        for (int k = 0; k <= n; ++k)
        {
            const auto& h = state[first + (size_t) k];
            h1[k] = _mm_setr_ps (h.x1[0], h.x1[1], 0.0f, 0.0f);
            h2[k] = _mm_setr_ps (h.x2[0], h.x2[1], 0.0f, 0.0f);
        }

        // Each lane computes y = b0 x + b1 x1 + b2 x2 - a1 y1 - a2 y2. h1[k + 1] and h2[k + 1] are
        // read before iteration k + 1 shifts them, so the loop order matters.
        const auto step = [&] (__m128 x)
        {
            for (int k = 0; k < n; ++k)
            {
                const auto history = _mm_sub_ps (_mm_add_ps (_mm_mul_ps (b1[k], h1[k]), _mm_mul_ps (b2[k], h2[k])), _mm_mul_ps (a2[k], h2[k + 1]));
                const auto y = _mm_sub_ps (_mm_add_ps (_mm_mul_ps (b0[k], x), history), _mm_mul_ps (a1[k], h1[k + 1]));
                h2[k] = h1[k];
                h1[k] = x;
                x = y;
            }

            // No later section shifts the last section's output history, so it is shifted here.
            h2[n] = h1[n];
            h1[n] = x;
            return x;
        };

        const auto numSamples = buffer.getNumSamples();
        int i = 0;

        // Two frames per pass: unpacking the two 64-bit loads gives (L0, R0, L1, R1). The first
        // step uses lanes 0 and 1, and movehl brings frame i + 1 down into those lanes. The upper
        // lanes carry extra values through the lane-wise arithmetic but never reach lanes 0 and 1.
        for (; i + 1 < numSamples; i += 2)
        {
            const auto l = _mm_castsi128_ps (_mm_loadl_epi64 (reinterpret_cast<const __m128i*> (left + i)));
            const auto r = _mm_castsi128_ps (_mm_loadl_epi64 (reinterpret_cast<const __m128i*> (right + i)));
            const auto both = _mm_unpacklo_ps (l, r);
            const auto y0 = step (both);
            const auto y1 = step (_mm_movehl_ps (both, both));
            const auto out = _mm_movelh_ps (y0, y1);
            // (yL0, yR0, yL1, yR1) becomes (yL0, yL1, yR0, yR1), so the low half goes to left and
            // the high half to right.
            const auto planar = _mm_shuffle_ps (out, out, _MM_SHUFFLE (3, 1, 2, 0));
            _mm_storel_pi (reinterpret_cast<__m64*> (left + i), planar);
            _mm_storeh_pi (reinterpret_cast<__m64*> (right + i), planar);
        }

        // An odd length leaves one last frame, processed alone.
        if (i < numSamples)
        {
            const auto y = step (_mm_unpacklo_ps (_mm_load_ss (left + i), _mm_load_ss (right + i)));
            _mm_store_ss (left + i, y);
            _mm_store_ss (right + i, _mm_shuffle_ps (y, y, _MM_SHUFFLE (1, 1, 1, 1)));
        }

        // Only lanes 0 and 1 are kept; the upper lanes are dropped.
        for (int k = 0; k <= n; ++k)
        {
            auto& h = state[first + (size_t) k];
            alignas (16) float v1[4], v2[4];
            _mm_store_ps (v1, h1[k]);
            _mm_store_ps (v2, h2[k]);
            h.x1[0] = v1[0];
            h.x1[1] = v1[1];
            h.x2[0] = v2[0];
            h.x2[1] = v2[1];
        }
    }

    std::vector<Section> sections;
    std::vector<History> state;
};

/** The compressor's detector, gain computer and smoothing for both channels: the follower and
    the smoothing as per-sample recurrences with the channels side by side, the gain computer
    (log2 and exp2 for pow, skipped below the knee) four levels at a time between them. */
class BareStereoCompressor
{
public:
    /** Times in ms at a rate; levels in dB. */
    BareStereoCompressor (double rate, float attackMs, float releaseMs, float peakReleaseMs, float thresholdDb,
                          float ratio, float kneeDb, float makeupDb)
    {
        // Per-sample factor with a half-life of ms. For example, 10 ms at 48 kHz is 480 samples,
        // giving 2^(-1/480), about 0.99856. A time of 0.001 ms or less gives 0, an instant jump.
        const auto coefficient = [rate] (float ms)
        { return ms <= 0.001f ? 0.0f : (float) std::exp (-std::log (2.0) / (ms / 1000.0 * rate)); };

        attack = _mm_set1_ps (coefficient (attackMs));
        release = _mm_set1_ps (coefficient (releaseMs));
        peakRelease = _mm_set1_ps (coefficient (peakReleaseMs));
        // Knee edges as linear levels: -20 dB with a 6 dB knee gives -23 and -17 dB, about 0.0708
        // and 0.1413.
        kneeLower = _mm_set1_ps (std::pow (10.0f, (thresholdDb - kneeDb / 2.0f) / 20.0f));
        kneeUpper = _mm_set1_ps (std::pow (10.0f, (thresholdDb + kneeDb / 2.0f) / 20.0f));
        exponent = _mm_set1_ps (1.0f / ratio - 1.0f);
        // log2 of 1 / threshold in linear terms, 3.3219281 being log2 (10).
        log2InverseThreshold = _mm_set1_ps (-thresholdDb / 20.0f * 3.3219281f);
        // Added to the level in dB, this gives the distance above the knee's lower edge: 23 for a
        // -20 dB threshold with a 6 dB knee.
        kneeOffset = _mm_set1_ps (kneeDb / 2.0f - thresholdDb);
        // The knee's gain in dB is kneeScale * over^2, which is -0.75 / 12 = -0.0625 per dB
        // squared at 4:1 with a 6 dB knee.
        kneeScale = _mm_set1_ps ((1.0f / ratio - 1.0f) / (2.0f * kneeDb));
        makeup = _mm_set1_ps (std::pow (10.0f, makeupDb / 20.0f));
    }

    void process (juce::AudioBuffer<float>& buffer)
    {
        auto* left = buffer.getWritePointer (0);
        auto* right = buffer.getWritePointer (1);
        const auto numSamples = buffer.getNumSamples();
        // Both arrays hold each frame as L then R.
        alignas (16) float levels[2 * chunk + 4] {};
        alignas (16) float gains[2 * chunk + 4];
        const auto sign = _mm_set1_ps (-0.0f);

        // Peak follower: it rises at once to |x| and falls toward it by peakRelease per sample,
        // writing L and R to level.
        const auto follow = [&] (const float* l, const float* r, int i, float* level)
        {
            auto a = _mm_andnot_ps (sign, _mm_unpacklo_ps (_mm_load_ss (l + i), _mm_load_ss (r + i)));
            const auto falling = _mm_cmpgt_ps (envelope, a);
            a = _mm_or_ps (_mm_and_ps (falling, _mm_add_ps (a, _mm_mul_ps (_mm_sub_ps (envelope, a), peakRelease))), _mm_andnot_ps (falling, a));
            envelope = a;
            _mm_storel_epi64 (reinterpret_cast<__m128i*> (level), _mm_castps_si128 (a));
        };

        // The follower runs a chunk ahead of the smoothing in the same loop.
        for (int i = 0, n = std::min (chunk, numSamples); i < n; ++i)
            follow (left, right, i, levels + 2 * i);

        // levels is reused. computeGains reads the current chunk first, and then the sample loop
        // overwrites entry i with the next chunk's frame i.
        for (int start = 0; start < numSamples; start += chunk)
        {
            const auto n = std::min (chunk, numSamples - start);
            // Frames in the following chunk, or 0 for the last chunk; 100 samples give 36, then 0.
            const auto next = std::max (0, std::min (chunk, numSamples - start - chunk));
            // 2n rounded up to a multiple of four; for example, 37 frames give 76 values.
            computeGains (levels, gains, (2 * n + 3) / 4 * 4);
            auto* l = left + start;
            auto* r = right + start;

            for (int i = 0; i < n; ++i)
            {
                auto g = _mm_castsi128_ps (_mm_loadl_epi64 (reinterpret_cast<const __m128i*> (gains + 2 * i)));
                // A falling gain takes the attack factor, a rising one the release factor.
                const auto down = _mm_cmpgt_ps (gainState, g);
                const auto c = _mm_or_ps (_mm_and_ps (down, attack), _mm_andnot_ps (down, release));
                g = _mm_add_ps (g, _mm_mul_ps (_mm_sub_ps (gainState, g), c));
                gainState = g;

                const auto x = _mm_unpacklo_ps (_mm_load_ss (l + i), _mm_load_ss (r + i));
                const auto y = _mm_mul_ps (_mm_mul_ps (g, x), makeup);
                _mm_store_ss (l + i, y);
                _mm_store_ss (r + i, _mm_shuffle_ps (y, y, _MM_SHUFFLE (1, 1, 1, 1)));

                // Reads the next chunk's input, which this loop has not yet touched, and keeps the
                // follower's sample order across chunks.
                if (i < next)
                    follow (l + chunk, r + chunk, i, levels + 2 * i);
            }
        }
    }

private:
    static constexpr int chunk = 64;

    void computeGains (const float* levels, float* gains, int n) const
    {
        const auto one = _mm_set1_ps (1.0f);

        for (int i = 0; i < n; i += 4)
        {
            const auto level = _mm_loadu_ps (levels + i);
            const auto below = _mm_cmple_ps (level, kneeLower);

            // All four levels at or below the knee's lower edge get gain 1 without log2 and exp2.
            if (_mm_movemask_ps (below) == 15)
            {
                _mm_storeu_ps (gains + i, one);
                continue;
            }

            const auto log2Level = tqfx::simd::log2 (level);
            const auto ratioLine = _mm_mul_ps (exponent, _mm_add_ps (log2Level, log2InverseThreshold));
            // 6.0205999 is 20 log10 (2), which turns log2 into dB; the level is floored at -100
            // dB.
            const auto over = _mm_add_ps (_mm_max_ps (_mm_mul_ps (log2Level, _mm_set1_ps (6.0205999f)), _mm_set1_ps (-100.0f)), kneeOffset);
            const auto y = _mm_mul_ps (_mm_mul_ps (kneeScale, over), over);
            // Converts the knee's dB gain to log2 of the linear gain. At -20 dB: over is 3, y is
            // -0.5625 dB, gain is about 0.937. At -17 dB the knee meets the ratio line, both at
            // -2.25 dB.
            const auto knee = _mm_mul_ps (y, _mm_set1_ps (0.05f * 3.3219281f));
            const auto above = _mm_cmpge_ps (level, kneeUpper);
            const auto gain = tqfx::simd::exp2 (_mm_or_ps (_mm_and_ps (above, ratioLine), _mm_andnot_ps (above, knee)));
            // Lanes below the knee stay at 1; lanes at or above the upper edge take the ratio
            // line; lanes between take the knee.
            _mm_storeu_ps (gains + i, _mm_or_ps (_mm_and_ps (below, one), _mm_andnot_ps (below, gain)));
        }
    }

    __m128 attack, release, peakRelease, kneeLower, kneeUpper, exponent, log2InverseThreshold, kneeOffset, kneeScale, makeup;
    __m128 envelope = _mm_setzero_ps(), gainState = _mm_set1_ps (1.0f);
};
