/*
 * Runs a stereo feed-forward compressor. Each block first applies any reset or make-up gain change
 * that another thread flagged, then recomputes the detector coefficients only if a parameter or
 * the sample rate changed. Stereo blocks are checked for non-finite samples to pick a guarded or
 * unguarded path. That path works in 64-sample chunks: the peak follower runs one chunk ahead, a
 * gain computer (SSE where available) turns a whole chunk of levels into target gains, and the
 * attack/release smoothing applies them with the make-up gain. Mono blocks run the same steps per
 * sample through Detector::computeGain.
 */
#include "Compressor.h"

#include "NodeViewFactory.h"
#include "StereoLanes.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace tqfx
{
namespace
{
// 10^(dB / 20), with the floor and anything below it giving silence; for example -6 dB gives about
// 0.501.
float decibelsToGain (float decibels, float minusInfinityDb)
{
    return decibels > minusInfinityDb ? std::pow (10.0f, decibels * 0.05f) : 0.0f;
}

// With JUCE's skew, knob position p maps to maxMs * p^(1 / skew), and this skew sends p = 0.5 to
// 0.2 * maxMs, so a 500 ms range reads 100 ms at its centre.
juce::NormalisableRange<float> timeRange (float maxMs)
{
    // A fifth of the range sits at the middle of the knob.
    return { 0.0f, maxMs, 0.0f, std::log (0.5f) / std::log (0.2f) };
}

juce::AudioParameterFloatAttributes attributes (const juce::String& label,
                                                juce::String (*toText) (float, int))
{
    return juce::AudioParameterFloatAttributes().withLabel (label).withStringFromValueFunction (toText);
}
} // namespace

//==============================================================================
float Compressor::Detector::coefficientForTime (float milliseconds) const
{
    // A zero coefficient makes the smoother and follower jump straight to their target, and it
    // keeps the division below from meeting a zero time.
    if (milliseconds <= 0.001f)
        return 0.0f;

    const auto ln2 = std::log (2.0f);
    const auto seconds = milliseconds / 1000.0f;
    // c^(t * sampleRate) = 0.5, so a difference halves after t; at 44100 Hz, 10 ms is 441 samples
    // and c is about 0.99843. The double arithmetic keeps long times from rounding to 1.
    return (float) std::exp (-(double) ln2 / ((double) seconds * sampleRate));
}

// With a zero knee both edges are equal, so a level at the edge returns 1 and any higher level
// takes the ratio line; the knee branch, which divides by kneeDb, is then never reached.
float Compressor::Detector::computeGain (float level) const
{
    if (level <= kneeLowerGain)
        return 1.0f;

    // With threshold -6 dB and ratio 4, a level of 0 dB gives 1.995^-0.75, about 0.596 (-4.5 dB),
    // so 6 dB over the threshold comes out 1.5 dB over.
    if (level >= kneeUpperGain)
        return std::pow (level * inverseThresholdGain, inverseRatio - 1.0f);

    const auto d = juce::Decibels::gainToDecibels (level, -100.0f);
    // Overshoot is measured from the knee's lower edge, so y is 0 there. At the upper edge it
    // meets the ratio line: with threshold -20, knee 10 and ratio 4, -15 dB gives -0.75 * 100 / 20
    // = -3.75 dB on both curves.
    const auto overshoot = d - thresholdDb + kneeDb * 0.5f;
    const auto y = (inverseRatio - 1.0f) * overshoot * overshoot / (2.0f * kneeDb);
    return decibelsToGain (y, -100.0f);
}

//==============================================================================
Compressor::Compressor (int)
    : Processor (1, 1)
{
    addParameter (attack = new juce::AudioParameterFloat ({ "attack", 1 }, "Attack", timeRange (500.0f), 10.0f,
                                                          attributes ("ms", text3Decimals)));
    addParameter (release = new juce::AudioParameterFloat ({ "release", 1 }, "Release", timeRange (2000.0f), 10.0f,
                                                           attributes ("ms", text3Decimals)));
    addParameter (peakFollowerRelease = new juce::AudioParameterFloat ({ "pf_release", 1 }, "Peak Follower Release",
                                                                       timeRange (500.0f), 50.0f,
                                                                       attributes ("ms", text3Decimals)));
    addParameter (threshold = new juce::AudioParameterFloat ({ "threshold", 1 }, "Threshold",
                                                             makeCentredRange (-80.0f, -40.0f, 0.0f), -6.0f,
                                                             attributes ("dB", text3Decimals)));
    addParameter (ratio = new juce::AudioParameterFloat ({ "ratio", 1 }, "Ratio",
                                                         makeCentredRange (1.0f, 10.0f, 50.0f), 4.0f,
                                                         attributes (":1", text3Decimals)));
    addParameter (knee = new juce::AudioParameterFloat ({ "knee", 1 }, "Knee Width",
                                                        makeCentredRange (0.0f, 25.0f, 100.0f), 0.0f,
                                                        attributes ("dB", text2Decimals)));
    addParameter (gain = new juce::AudioParameterFloat ({ "gain", 1 }, "Gain",
                                                        makeCentredRange (-30.0f, 0.0f, 30.0f), 0.0f,
                                                        attributes ("dB", signedText3Decimals)));
    // Only the make-up gain is listened to, so that its changes ramp; the other parameters are
    // polled each block by updateDetectors.
    gain->addListener (this);
    // Starting at the current value means the first block does not ramp from 0 dB.
    makeupGain.setCurrentAndTargetValue (getMakeupGain());
}

Compressor::~Compressor()
{
    gain->removeListener (this);
}

float Compressor::getMakeupGain() const
{
    return decibelsToGain (gain->get(), -100.0f);
}

void Compressor::parameterValueChanged (int parameterIndex, float)
{
    // Any thread: the audio thread takes the new make-up gain at the start of its next block.
    if (parameterIndex == gain->getParameterIndex())
        makeupGainChanged.store (true, std::memory_order_release);
}

// Storing the new rate in the detectors changes DetectorSettings, so the next block recomputes
// every coefficient.
void Compressor::prepareToPlay (double newSampleRate, int)
{
    sampleRate = newSampleRate;

    for (auto& d : detectors)
    {
        d.sampleRate = newSampleRate;
        d.envelope = 0.0f;
        d.gainState = 1.0f;
    }

    // The make-up ramp lasts 10 ms, e.g. 480 samples at 48 kHz.
    makeupGain.reset ((int) std::floor (newSampleRate * 0.01));
    // A reset flagged earlier is dropped, since resetState below does the same work at once.
    resetPending.store (false);
    resetState (getMakeupGain());
}

void Compressor::reset()
{
    // The make-up gain is stored before the flag's release store, so the audio thread's acquire
    // exchange sees it.
    makeupAtReset.store (getMakeupGain());
    resetPending.store (true, std::memory_order_release);
}

void Compressor::resetState (float makeup)
{
    makeupGain.setCurrentAndTargetValue (makeup);

    for (auto& d : detectors)
    {
        d.envelope = 0.0f;
        d.gainState = 1.0f;
    }
}

void Compressor::updateDetectors()
{
    const auto attackMs = attack->get();
    const auto releaseMs = release->get();
    const auto peakReleaseMs = peakFollowerRelease->get();
    const auto thresholdDb = threshold->get();
    const auto ratioValue = ratio->get();
    const auto kneeDb = knee->get();

    // The settings are read at every block, but worked out again only when one of them changed.
    const DetectorSettings settings { attackMs, releaseMs, peakReleaseMs, thresholdDb, ratioValue, kneeDb, sampleRate };

    // Exact float comparison: any change at all, or a new sample rate, recomputes.
    if (settings == detectorSettings)
        return;

    detectorSettings = settings;

    for (auto& d : detectors)
    {
        d.attackCoefficient = d.coefficientForTime (attackMs);
        d.releaseCoefficient = d.coefficientForTime (releaseMs);
        d.peakReleaseCoefficient = d.coefficientForTime (peakReleaseMs);
        d.thresholdDb = thresholdDb;
        d.thresholdGain = decibelsToGain (thresholdDb, -200.0f);
        d.inverseThresholdGain = 1.0f / d.thresholdGain;
        d.ratioValue = ratioValue;
        d.inverseRatio = 1.0f / ratioValue;
        d.kneeDb = kneeDb;
        // The knee spans threshold ± knee / 2; threshold -6 dB with knee 10 dB gives edges of
        // about 0.282 (-11 dB) and 0.891 (-1 dB).
        d.kneeLowerGain = decibelsToGain (thresholdDb - kneeDb * 0.5f, -200.0f);
        d.kneeUpperGain = decibelsToGain (thresholdDb + kneeDb * 0.5f, -200.0f);
    }

    // Both detectors hold the same settings, so detector 0 serves both; threshold -6 dB gives
    // about 0.997.
    log2InverseThreshold = (float) std::log2 ((double) detectors[0].inverseThresholdGain);
}

namespace
{
/** Detector::computeGain for a run of levels that do not depend on each other, four at a time
    where SSE is there: the same curve with log2 and exp2 in place of pow. */
struct GainComputer
{
    // Holds a reference to the detector, so it must not outlive it.
    GainComputer (const Compressor::Detector& d, float log2OfInverseThreshold)
        : detector (d)
        , log2InverseThresholdGain (log2OfInverseThreshold)
    {
    }

    /** gains[i] := computeGain (levels[i]) for i < n; n is a multiple of four. */
    void run (const float* levels, float* gains, int n) const noexcept
    {
#if TQFX_STEREO_LANES_SSE
        const auto kneeLower = _mm_set1_ps (detector.kneeLowerGain);
        const auto kneeUpper = _mm_set1_ps (detector.kneeUpperGain);
        const auto exponent = _mm_set1_ps (detector.inverseRatio - 1.0f);
        const auto log2InverseThreshold = _mm_set1_ps (log2InverseThresholdGain);
        const auto kneeOffset = _mm_set1_ps (detector.kneeDb * 0.5f - detector.thresholdDb);
        const auto kneeScale = _mm_set1_ps ((detector.inverseRatio - 1.0f) / (2.0f * detector.kneeDb));
        const auto one = _mm_set1_ps (1.0f);

        for (int i = 0; i < n; i += 4)
        {
            const auto level = _mm_loadu_ps (levels + i);
            // Lanes at or below the lower knee edge are set to 1 at the end, whatever the curve
            // gives them.
            const auto below = _mm_cmple_ps (level, kneeLower);

            // Mostly the signal is below the knee; the logarithms are only needed above it.
            if (_mm_movemask_ps (below) == 15)
            {
                _mm_storeu_ps (gains + i, one);
                continue;
            }

            // Takes every lane's log2, including lanes that the masks later discard.
            const auto log2Level = simd::log2 (level);

            // Above the knee, log2 of (level / threshold)^(1 / ratio - 1).
            const auto ratioLine = _mm_mul_ps (exponent, _mm_add_ps (log2Level, log2InverseThreshold));

            // In the knee y dB = (1 / ratio - 1) (d - threshold + knee / 2)^2 / (2 knee), d the level
            // in dB; a gain of 10^(y / 20), or 0 for y at or below -100.
            const auto d = _mm_max_ps (_mm_mul_ps (log2Level, _mm_set1_ps (6.0205999f)), _mm_set1_ps (-100.0f));
            // 6.0205999 is 20 log10 2, which turns log2 into dB; the clamp at -100 matches the
            // scalar path's gainToDecibels floor.
            const auto over = _mm_add_ps (d, kneeOffset);
            const auto y = _mm_mul_ps (_mm_mul_ps (kneeScale, over), over);
            // Matches decibelsToGain: a knee gain at or below -100 dB becomes 0. 0.05 * log2 10
            // turns y dB into the log2 that exp2 expects.
            const auto kneeAudible = _mm_cmpgt_ps (y, _mm_set1_ps (-100.0f));
            const auto knee = _mm_mul_ps (y, _mm_set1_ps (0.05f * 3.3219281f));

            const auto above = _mm_cmpge_ps (level, kneeUpper);
            // Bitwise select: the ratio line at or above the upper edge, the knee curve below it.
            const auto log2Gain = _mm_or_ps (_mm_and_ps (above, ratioLine), _mm_andnot_ps (above, knee));
            const auto gain = _mm_and_ps (_mm_or_ps (above, kneeAudible), simd::exp2 (log2Gain));
            _mm_storeu_ps (gains + i, _mm_or_ps (_mm_and_ps (below, one), _mm_andnot_ps (below, gain)));
        }
#else
        // Every one of the n entries is computed, including the padding the caller rounds up to.
        for (int i = 0; i < n; ++i)
            gains[i] = detector.computeGain (levels[i]);
#endif
    }

    const Compressor::Detector& detector;
    float log2InverseThresholdGain;
};
} // namespace

namespace
{
/** True when every sample of both channels is finite. */
bool allFinite (const float* left, const float* right, int numSamples) noexcept
{
    int i = 0;

#if TQFX_STEREO_LANES_SSE
    // Clearing the sign bit gives |x|; the compare with the largest float is false for infinities
    // and NaN.
    const auto largest = _mm_set1_ps (std::numeric_limits<float>::max());
    const auto sign = _mm_set1_ps (-0.0f);
    auto finite = _mm_castsi128_ps (_mm_set1_epi32 (-1));

    for (; i + 4 <= numSamples; i += 4)
    {
        const auto l = _mm_cmple_ps (_mm_andnot_ps (sign, _mm_loadu_ps (left + i)), largest);
        const auto r = _mm_cmple_ps (_mm_andnot_ps (sign, _mm_loadu_ps (right + i)), largest);
        finite = _mm_and_ps (finite, _mm_and_ps (l, r));
    }

    // A single lane that saw a non-finite sample fails the block.
    if (_mm_movemask_ps (finite) != 15)
        return false;
#endif

    // Takes the samples past the last group of four, or all of them without SSE.
    for (; i < numSamples; ++i)
        if (! (std::abs (left[i]) <= std::numeric_limits<float>::max() && std::abs (right[i]) <= std::numeric_limits<float>::max()))
            return false;

    return true;
}
} // namespace

void Compressor::processStereo (float* left, float* right, int numSamples) noexcept
{
    // Non-finite samples are rare: only a block that has one pays for keeping them out of the
    // follower, whose recurrence sets the pace of the loop.
    if (allFinite (left, right, numSamples))
        processStereo<false> (left, right, numSamples);
    else
        processStereo<true> (left, right, numSamples);
}

// Both channels run together as the two lanes of StereoLanes; guarded adds the select that keeps
// non-finite values out of the envelope.
template <bool guarded>
void Compressor::processStereo (float* left, float* right, int numSamples) noexcept
{
    using Lanes = StereoLanes;
    auto& d0 = detectors[0];
    auto& d1 = detectors[1];

    // Both detectors hold the same settings. The follower and the gain smoothing are recurrences;
    // the gain computer between them is not, so it runs over a stretch of levels at once.
    const GainComputer gainComputer (d0, log2InverseThreshold);
    const auto peakRelease = Lanes::broadcast (d0.peakReleaseCoefficient);
    const auto attackCoefficient = Lanes::broadcast (d0.attackCoefficient);
    const auto releaseCoefficient = Lanes::broadcast (d0.releaseCoefficient);
    const auto largest = Lanes::broadcast (std::numeric_limits<float>::max());
    auto envelope = Lanes::make (d0.envelope, d1.envelope);
    auto gainState = Lanes::make (d0.gainState, d1.gainState);

    // Instant rise, falling by the follower's coefficient; NaN and infinities leave the follower
    // as it was.
    const auto follow = [&] (const float* l, const float* r, int i, float* level)
    {
        auto a = Lanes::abs (Lanes::load (l, r, i));
        // Instant rise: a level above the envelope replaces it; otherwise it decays towards the
        // level by the peak-release coefficient.
        a = Lanes::select (Lanes::greater (envelope, a), a + (envelope - a) * peakRelease, a);

        if constexpr (guarded)
            envelope = Lanes::select (Lanes::lessOrEqual (a, largest), a, envelope);
        else
            envelope = a;

        // Levels are stored interleaved, left then right, two floats per sample.
        envelope.storePair (level);
    };

    const auto smooth = [&] (float* l, float* r, int i, const float* target, Lanes makeup)
    {
        auto g = Lanes::loadPair (target);
        // A target below the current gain, meaning more reduction, moves at the attack rate; one
        // above it moves at the release rate.
        g = g + (gainState - g) * Lanes::select (Lanes::greater (gainState, g), attackCoefficient, releaseCoefficient);
        gainState = g;
        (g * Lanes::load (l, r, i) * makeup).store (l, r, i);
    };

    // In chunks: the follower runs a chunk ahead of the smoothing, in the same loop, so that the
    // two recurrences overlap; the gain computer takes a whole chunk of levels in between.
    constexpr int chunk = 64;
    // run rounds 2n up to a multiple of four, reading at most 132 slots. Zeroing keeps the first
    // chunk's padding defined; gains need no zeroing because run writes every slot it covers.
    alignas (16) float levels[2 * chunk + 4] {};
    alignas (16) float gains[2 * chunk + 4];

    // Primes the first chunk's levels before the loop.
    for (int i = 0, n = std::min (chunk, numSamples); i < n; ++i)
        follow (left, right, i, levels + 2 * i);

    for (int start = 0; start < numSamples; start += chunk)
    {
        const auto n = std::min (chunk, numSamples - start);
        // Samples in the following chunk, 0 at the last one; for 150 samples the chunks give
        // n/next of 64/64, 64/22 and 22/0.
        const auto next = std::max (0, std::min (chunk, numSamples - start - chunk));
        // This chunk's gains are computed before the loop below overwrites levels with the next
        // chunk's.
        gainComputer.run (levels, gains, (2 * n + 3) / 4 * 4);

        auto* l = left + start;
        auto* r = right + start;
        // Without a ramp in progress, one make-up value serves the whole chunk.
        const auto ramping = makeupGain.isSmoothing();
        auto makeup = Lanes::broadcast (makeupGain.getCurrentValue());

        for (int i = 0; i < n; ++i)
        {
            if (ramping)
                makeup = Lanes::broadcast (makeupGain.getNextValue());

            smooth (l, r, i, gains + 2 * i, makeup);

            // Slot 2i is free once gains[2i] has been computed from it.
            if (i < next)
                follow (l + chunk, r + chunk, i, levels + 2 * i);
        }
    }

    d0.envelope = envelope.left();
    d1.envelope = envelope.right();
    d0.gainState = gainState.left();
    d1.gainState = gainState.right();
}

void Compressor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    // The cheap relaxed load skips the exchange on most blocks; the acquire exchange pairs with
    // the release store in reset.
    if (resetPending.load (std::memory_order_relaxed) && resetPending.exchange (false, std::memory_order_acquire))
        resetState (makeupAtReset.load());

    // Runs after the reset, so a gain change flagged later still ramps from the reset value.
    if (makeupGainChanged.load (std::memory_order_relaxed) && makeupGainChanged.exchange (false, std::memory_order_acquire))
        makeupGain.setTargetValue (getMakeupGain());

    updateDetectors();

    // Channels past the second are left untouched.
    const auto numChannels = juce::jmin (2, buffer.getNumChannels());
    const auto numSamples = buffer.getNumSamples();

    if (numChannels == 2)
    {
        auto* left = buffer.getWritePointer (0);
        auto* right = buffer.getWritePointer (1);

        processStereo (left, right, numSamples);
        return;
    }

    if (numChannels == 0)
        return;

    // Mono uses only detector 0, with the same steps as the stereo path, one sample at a time.
    auto* samples = buffer.getWritePointer (0);
    auto& d = detectors[0];

    for (int i = 0; i < numSamples; ++i)
    {
        const auto makeup = makeupGain.getNextValue();
        const auto x = samples[i];

        auto a = std::abs (x);
        if (d.envelope > a)
            a += (d.envelope - a) * d.peakReleaseCoefficient;

        // A NaN or infinite sample would stay in the follower for good; the detector skips it.
        if (std::isfinite (a))
            d.envelope = a;

        auto g = d.computeGain (d.envelope);
        g += (d.gainState - g) * (d.gainState > g ? d.attackCoefficient : d.releaseCoefficient);
        d.gainState = g;

        samples[i] = g * x * makeup;
    }
}

//==============================================================================
std::unique_ptr<juce::Component> Compressor::createView()
{
    // Null until a view maker has been installed.
    if (auto maker = NodeViewFactory::getCompressorViewMaker())
        return maker (*this);

    return nullptr;
}
} // namespace tqfx
