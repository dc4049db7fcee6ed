/*
 * Measures the level of up to numChannels input channels as peak or RMS with attack, hold and
 * release ballistics on the audio thread, and maps levels to 0..1 proportions for views on a
 * linear, decibel or custom scale. Parameter listeners post change bits to pendingChanges; these
 * are applied at once when stateLock is free and otherwise at the start of the next processBlock.
 * Each block publishes its levels and a timestamp. getNormalisedLevel reads them consistently,
 * decays them itself when blocks stop coming, and hands that decay back through viewDecay. The
 * display range lives under lock and is rebuilt lazily whenever rangeChanged is set.
 */
#include "VolumeMeter.h"

#include "NodeViewFactory.h"
#include "ScopedFlushDenormals.h"
#include "StereoLanes.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iostream>
#include <limits>

namespace tqfx
{
namespace
{
// Gains below 1e-5 read as -100 dB, and -100 dB and below read as a gain of 0.
float toDecibels (float gain) { return juce::Decibels::gainToDecibels (gain, -100.0f); }
float fromDecibels (float decibels) { return juce::Decibels::decibelsToGain (decibels, -100.0f); }

// memcpy copies the float's bit pattern without breaking aliasing rules; viewDecay uses it to
// carry a float in its low 32 bits.
juce::uint32 bitsOf (float x)
{
    juce::uint32 bits;
    std::memcpy (&bits, &x, sizeof (bits));
    return bits;
}

float floatOf (juce::uint32 bits)
{
    float x;
    std::memcpy (&x, &bits, sizeof (x));
    return x;
}

juce::AudioParameterFloatAttributes millisecondAttributes (juce::String (*toText) (float, int))
{
    return juce::AudioParameterFloatAttributes().withLabel ("ms").withStringFromValueFunction (toText);
}
} // namespace

VolumeMeter::VolumeMeter (const juce::Array<ScalePoint>& scale)
    : Processor (1, 1)
    , customScale (scale)
{
    // The custom choice exists only when a scale was given, and is then the default (index 2);
    // otherwise the default is Decibel (index 1).
    juce::StringArray scaleChoices { "Linear", "Decibel" };
    if (! customScale.isEmpty())
        scaleChoices.add ("Custom (match graphics asset)");

    // 0 to 500 ms, with 100 ms at the middle of the parameter's travel.
    const auto timeRange = makeCentredRange (0.0f, 100.0f, 500.0f);

    addParameter (show6dB = new juce::AudioParameterBool ({ "show6dB", 1 }, "Show markers (testing only)", true));
    addParameter (calcMode = new juce::AudioParameterChoice ({ "calcMode", 1 }, "Calculation", { "Peak", "RMS" }, 0));
    addParameter (rmsWindow = new juce::AudioParameterFloat ({ "rmsWindow", 1 }, "RMS Window Size",
                                                             makeCentredRange (0.1f, 100.0f, 500.0f), 10.0f,
                                                             millisecondAttributes (text2Decimals)));
    addParameter (scaleMode = new juce::AudioParameterChoice ({ "scaleMode", 1 }, "Scale", scaleChoices,
                                                              customScale.isEmpty() ? 1 : 2));
    // 10^1.2 ≈ 15.85 (about +24 dB) and 10^-2.5 ≈ 0.00316 (-50 dB). Because 0 < 1 < 15.85,
    // createGainParameter puts unity gain mid-range.
    addParameter (min = createGainParameter ({ "min", 1 }, "Minimum Value", 0.0f, std::pow (10.0f, 1.2f),
                                             std::pow (10.0f, -2.5f)));
    addParameter (max = createGainParameter ({ "max", 1 }, "Maximum Value", 0.0f, std::pow (10.0f, 1.2f), 1.0f));
    addParameter (skew = new juce::AudioParameterFloat ({ "skew", 1 }, "Skew", makeCentredRange (0.1f, 1.0f, 10.0f), 1.0f,
                                                        juce::AudioParameterFloatAttributes().withStringFromValueFunction (text3Decimals)));
    addParameter (attack = new juce::AudioParameterFloat ({ "attack", 1 }, "Attack", timeRange, 0.0f,
                                                          millisecondAttributes (text3Decimals)));
    addParameter (hold = new juce::AudioParameterFloat ({ "hold", 1 }, "Hold", timeRange, 100.0f,
                                                        millisecondAttributes (text3Decimals)));
    addParameter (release = new juce::AudioParameterFloat ({ "release", 1 }, "Release", timeRange, 100.0f,
                                                           millisecondAttributes (text3Decimals)));

    // parameterValueChanged tells parameters apart by pointer, so every parameter gets the same
    // listener.
    for (auto* parameter : getParameters())
        parameter->addListener (this);

    // Consistent state before the first prepareToPlay, at the default rate.
    {
        const juce::ScopedLock sl (lock);
        // Fills displayRange, scaleModeIndex and rangeInvalid, which views read under lock.
        refreshRangeLocked();
    }

    // The same lock processBlock tries, so the ballistics and RMS window are built as one
    // consistent set.
    const juce::SpinLock::ScopedLockType sl (stateLock);
    calcModeIndex = calcMode->getIndex();
    overLevel = overLevelOfScale();
    scaleOverLevel.store (overLevel);
    updateBallistics();
    updateRmsWindow (true);
    // Every 500 ms the timer drains the RMS refresh errors queued by processRms.
    startTimer (500);
}

VolumeMeter::~VolumeMeter()
{
    // Stopped first so no callback runs on a meter that is being destroyed.
    stopTimer();

    for (auto* parameter : getParameters())
        parameter->removeListener (this);
}

//==============================================================================
float VolumeMeter::overLevelOfScale() const
{
    // An over shows at the top of the scale, and never below 0 dBFS.
    const auto mode = scaleMode->getIndex();
    // In decibel mode the round trip applies the -100 dB floor, so a maximum below 1e-5 becomes 0.
    // The final max with 1 then lifts any top below unity. For example, a maximum of 15.85 gives
    // an over level of 15.85, while 0.5 gives 1.
    const auto top = mode == 0               ? max->get()
                     : mode == 1             ? fromDecibels (toDecibels (max->get()))
                     : customScale.isEmpty() ? 0.0f
                                             : fromDecibels (customScale.getLast().decibels);
    return std::max (1.0f, std::isfinite (top) ? top : 1.0f);
}

void VolumeMeter::updateRange() const
{
    // Any thread. The views' range is refreshed now unless a view holds it, which then refreshes
    // it itself on its next read.
    rangeChanged.store (true);

    // A try lock, so a parameter thread never waits on a view that is reading the range.
    const juce::ScopedTryLock sl (lock);
    if (sl.isLocked())
        refreshRangeLocked();
}

void VolumeMeter::refreshRangeLocked() const
{
    // Cleared before reading the parameters, so a change that lands during the rebuild sets the
    // flag again and is picked up on the next read.
    rangeChanged.store (false);
    scaleModeIndex = scaleMode->getIndex();
    rangeInvalid = false;

    float start = 0.0f, end = 0.0f;

    // A custom mode with an empty scale leaves start and end at 0, which marks the range invalid
    // below.
    if (scaleModeIndex == 0)
    {
        start = min->get();
        end = max->get();
    }
    else if (scaleModeIndex == 1)
    {
        start = toDecibels (min->get());
        end = toDecibels (max->get());
    }
    else if (! customScale.isEmpty())
    {
        start = customScale.getFirst().decibels;
        end = customScale.getLast().decibels;
    }

    displayRange.start = start;
    displayRange.end = end;
    displayRange.interval = 0.0f;
    // The skew shapes only the linear and decibel ranges; the custom scale is mapped through its
    // own table in levelToProportion.
    displayRange.skew = skew->get();
    displayRange.symmetricSkew = false;
    // For example, minimum equal to maximum, minimum above maximum, or in decibel mode both at or
    // below 1e-5 (-100 to -100).
    rangeInvalid = start >= end;
}

bool VolumeMeter::isRangeInvalid() const
{
    const juce::ScopedLock sl (lock);

    if (rangeChanged.load())
        refreshRangeLocked();

    return rangeInvalid;
}

float VolumeMeter::timeToCoefficient (float ms) const
{
    if (ms <= 0.001f)
        return 0.0f;

    // Chosen so the gap to the target halves after ms milliseconds: c^(ms/1000 * rate) = 0.5. For
    // example, 100 ms at 48000 Hz is 4800 samples, giving c = 2^(-1/4800) ≈ 0.999856. A
    // coefficient of 0 makes v + distance * 0 jump straight to v.
    return (float) std::exp (-std::log (2.0) / ((double) ms / 1000.0 * sampleRate));
}

void VolumeMeter::updateBallistics()
{
    attackCoefficient = timeToCoefficient (attack->get());
    releaseCoefficient = timeToCoefficient (release->get());
    // For example, 100 ms at 48000 Hz is 4800 samples.
    holdSamples = juce::roundToInt (hold->get() / 1000.0 * sampleRate);
    // Published for views, which extrapolate the release when blocks stop.
    shownRelease.store (releaseCoefficient);
}

void VolumeMeter::updateRmsWindow (bool force)
{
    // For example, 10 ms at 48000 Hz is 480 samples. The shortest window, 0.1 ms, rounds to 0
    // below 5000 Hz, which processRms then treats as silence.
    const auto n = juce::roundToInt (rmsWindow->get() / 1000.0 * sampleRate);

    if (! force && n == rmsWindowSamples)
        return;

    rmsWindowSamples = n;

    // Rings only grow here, so whatever prepareToPlay sized stays and the audio thread does not
    // reallocate.
    for (auto& ring : history)
        if (ring.size() < n)
            ring.resize (n); // only before prepareToPlay sized it for the longest window

    for (int ch = 0; ch < numChannels; ++ch)
    {
        runningSum[ch] = 0.0;
        writeIndex[ch] = 0;
    }

    // Every caller holds stateLock, which the name's Locked suffix requires.
    resetLocked();
}

//==============================================================================
void VolumeMeter::prepareToPlay (double newSampleRate, int)
{
    // Not a try lock: preparing must wait out a running block before it resizes the rings.
    const juce::SpinLock::ScopedLockType sl (stateLock);
    sampleRate = newSampleRate;
    shownRate.store (newSampleRate);

    // Sized for the parameter's longest window, so a later window change never allocates on the
    // audio thread. For example, 500 ms at 48000 Hz is 24000 entries per channel.
    const auto longestWindow = juce::roundToInt (rmsWindow->getNormalisableRange().end / 1000.0 * sampleRate);
    for (auto& ring : history)
        ring.resize (longestWindow);

    // Pending bits are dropped because everything below is recomputed from the current parameter
    // values.
    pendingChanges.store (0);
    calcModeIndex = calcMode->getIndex();
    overLevel = scaleOverLevel.load();
    updateBallistics();
    updateRmsWindow (true);
}

void VolumeMeter::reset()
{
    // Routed through the change bits so a reset never runs while processBlock holds the state.
    requestChanges (resetRequest);
}

void VolumeMeter::resetLocked()
{
    for (int ch = 0; ch < numChannels; ++ch)
    {
        level[ch] = 0.0f;
        // Only the part the window uses has to be cleared; min guards a ring shorter than the
        // window.
        juce::FloatVectorOperations::clear (history[ch].getRawDataPointer(), std::min (rmsWindowSamples, history[ch].size()));
        runningSum[ch] = 0.0;
        writeIndex[ch] = 0;
        samplesSinceRefresh[ch] = 0;
    }

    // A new timestamp and a cleared viewDecay stop a view's earlier decay from being applied to
    // the zeroed levels.
    lastProcessTime = juce::Time::getMillisecondCounter();
    viewDecay.store (0);
    publishLevels();
}

void VolumeMeter::publishLevels() noexcept
{
    for (int ch = 0; ch < numChannels; ++ch)
        shownLevel[ch].store (level[ch], std::memory_order_relaxed);

    // Levels are stored first; the release store of the time lets a reader that acquires the time
    // see them. getNormalisedLevel retries while the time changes.
    shownTime.store (lastProcessTime, std::memory_order_release);
}

void VolumeMeter::requestChanges (int changes)
{
    // Any thread: taken at once unless a block is running, else by the next block.
    pendingChanges.fetch_or (changes, std::memory_order_release);

    const juce::SpinLock::ScopedTryLockType sl (stateLock);
    // The exchange takes every pending bit, including those other threads posted. If the lock is
    // busy, the bits wait for processBlock.
    if (sl.isLocked())
        applyChanges (pendingChanges.exchange (0, std::memory_order_acquire));
}

void VolumeMeter::applyChanges (int changes)
{
    if ((changes & calcModeChange) != 0)
    {
        const auto index = calcMode->getIndex();
        // Only a real change of mode resets the levels; selecting the same mode again changes
        // nothing.
        if (index != calcModeIndex)
        {
            calcModeIndex = index;
            changes |= resetRequest;
        }
    }

    if ((changes & ballisticsChange) != 0)
        updateBallistics();

    if ((changes & rmsWindowChange) != 0)
    {
        const auto before = rmsWindowSamples;
        updateRmsWindow (false);
        // updateRmsWindow already reset everything for the new window. When the window is
        // unchanged, a reset request still falls through.
        if (rmsWindowSamples != before)
            return; // reset with the new window
    }

    if ((changes & resetRequest) != 0)
        resetLocked();
}

template <bool stereo>
void VolumeMeter::processPeak (const float* left, const float* right, int numSamples) noexcept
{
    if (attackCoefficient != 0.0f)
    {
        followPeaks<stereo> (left, right, numSamples);
        return;
    }

    // With an instant attack a held level only takes new peaks, and a releasing one only decays
    // until a new peak: both run far faster than the full rule, which is left for the samples
    // where the channels are in different phases.
    constexpr int numChannelsUsed = stereo ? 2 : 1;

    // Each pass consumes at least one sample. When held is 0, some channel releases: either all
    // do, and releasePeaks returns at least 1, or another one still holds, and steps is at least
    // 1.
    for (int i = 0; i < numSamples;)
    {
        const auto remaining = numSamples - i;
        auto held = remaining;
        auto releasing = 0;

        for (int ch = 0; ch < numChannelsUsed; ++ch)
        {
            // Sample k of the run releases when holdCounter + k + 1 >= holdSamples.
            const auto holding = std::max (0, holdSamples - 1 - holdCounter[ch]);
            // For example, holdSamples 4800 and a counter of 4790 give 9 holding samples: sample k
            // releases once 4790 + k + 1 >= 4800, that is from k = 9.
            held = std::min (held, holding);
            releasing += holding == 0 ? 1 : 0;
        }

        if (held > 0)
        {
            // During a hold with instant attack the level can only jump up to a new peak, so a
            // maximum search replaces the per-sample rule.
            takePeaks (0, left + i, held);

            if constexpr (stereo)
                takePeaks (1, right + i, held);

            i += held;
        }
        else if (releasing == numChannelsUsed)
        {
            // Returns how many samples it consumed, up to and including the first sample with a
            // new peak.
            i += releasePeaks<stereo> (left + i, right + i, remaining);
        }
        else
        {
            // One channel releases, the other holds: sample by sample until its hold runs out.
            auto steps = remaining;

            // Runs only up to the shortest hold that is still running, after which the cheaper
            // branches apply again.
            for (int ch = 0; ch < numChannelsUsed; ++ch)
                if (const auto holding = holdSamples - 1 - holdCounter[ch]; holding > 0)
                    steps = std::min (steps, holding);

            followPeaks<stereo> (left + i, right + i, steps);
            i += steps;
        }
    }
}

namespace
{
// 2^24, the largest count at which adding 1 to a float still changes it.
constexpr int holdCountLimit = 16777216; // where the float counts of followPeaks saturate

/** |x|, an infinity as the over level and a NaN as silence. */
inline float meterValue (float x, float overLevel) noexcept
{
    const auto v = std::abs (x);
    // A finite magnitude passes, only infinity exceeds the largest float and becomes the over
    // level, and a NaN fails both comparisons and becomes 0.
    return v <= std::numeric_limits<float>::max() ? v : (v > std::numeric_limits<float>::max() ? overLevel : 0.0f);
}

#if TQFX_STEREO_LANES_SSE
inline __m128 meterValues (__m128 x, __m128 over) noexcept
{
    const auto v = _mm_andnot_ps (_mm_set1_ps (-0.0f), x);
    const auto finite = _mm_cmple_ps (v, _mm_set1_ps (std::numeric_limits<float>::max()));
    const auto infinite = _mm_cmpeq_ps (v, _mm_set1_ps (std::numeric_limits<float>::infinity()));
    // A NaN fails both masks, so it reads as 0; an infinity matches only the second and reads as
    // over.
    return _mm_or_ps (_mm_and_ps (finite, v), _mm_and_ps (infinite, over));
}
#endif
} // namespace

template <bool stereo>
int VolumeMeter::releasePeaks (const float* left, const float* right, int numSamples) noexcept
{
    using Lanes = StereoLanes;

    // Every channel releases from its next sample on, and goes on releasing until a new peak:
    // level := v + (level - v) * release per sample, nothing else on the way.
    const auto release = Lanes::broadcast (releaseCoefficient);
    const auto largest = Lanes::broadcast (std::numeric_limits<float>::max());
    const auto infinity = Lanes::broadcast (std::numeric_limits<float>::infinity());
    const auto over = Lanes::broadcast (overLevel);
    // In mono both pointers are the same channel and the right lane's result is never stored.
    auto current = Lanes::make (level[0], level[1]);
    int i = 0;

    for (; i < numSamples; ++i)
    {
        auto v = Lanes::abs (Lanes::load (left, right, i));
        v = Lanes::select (Lanes::lessOrEqual (v, largest), v, Lanes::selectOrZero (Lanes::equal (v, infinity), over));

        // In stereo, a rise in either channel ends the run.
        if (stereo ? Lanes::any (Lanes::greater (v, current)) : v.left() > current.left())
            break;

        // For example, a level of 0.5, a sample of 0.1 and a release of 0.9 give 0.1 + 0.4 * 0.9 =
        // 0.46.
        current = v + (current - v) * release;
    }

    level[0] = current.left();
    // Each released sample also counts as elapsed hold time, capped like followPeaks' float
    // counts.
    holdCounter[0] = std::min (holdCounter[0] + i, holdCountLimit);

    if constexpr (stereo)
    {
        level[1] = current.right();
        holdCounter[1] = std::min (holdCounter[1] + i, holdCountLimit);
    }

    // The sample with a new peak goes through the full rule.
    if (i < numSamples)
    {
        // Only called with an instant attack, so the rising lane jumps to the peak and restarts
        // its hold while the other lane keeps releasing.
        followPeaks<stereo> (left + i, right + i, 1);
        ++i;
    }

    return i;
}

void VolumeMeter::takePeaks (int ch, const float* samples, int numSamples) noexcept
{
    if (numSamples <= 0)
        return;

    // The largest value and where it first occurs; no hold can run out in between.
    auto largest = 0.0f;
    int i = 0;

#if TQFX_STEREO_LANES_SSE
    const auto over = _mm_set1_ps (overLevel);
    auto m = _mm_setzero_ps();

    // Four samples at a time. m starts at 0, which also matches the scalar start and the floor of
    // silence.
    for (; i + 4 <= numSamples; i += 4)
        m = _mm_max_ps (m, meterValues (_mm_loadu_ps (samples + i), over));

    // Two shuffles fold the four lane maxima into lane 0.
    m = _mm_max_ps (m, _mm_shuffle_ps (m, m, _MM_SHUFFLE (1, 0, 3, 2)));
    m = _mm_max_ps (m, _mm_shuffle_ps (m, m, _MM_SHUFFLE (2, 3, 0, 1)));
    largest = _mm_cvtss_f32 (m);
#endif

    // The leftover samples, or all of them without SSE.
    for (; i < numSamples; ++i)
        largest = std::max (largest, meterValue (samples[i], overLevel));

    // Only a strictly higher peak restarts the hold; a sample equal to the level lets the hold
    // keep running.
    if (largest > level[ch])
    {
        int at = 0;

        // This ends within the run, because a largest value above the level must have come from
        // one of these samples.
        while (meterValue (samples[at], overLevel) != largest)
            ++at;

        level[ch] = largest;
        // The counter is the number of samples after the peak. For example, 10 samples with the
        // peak at 3 give 6, as if the per-sample rule had restarted at 3.
        holdCounter[ch] = numSamples - 1 - at;
    }
    else
    {
        holdCounter[ch] = std::min (holdCounter[ch] + numSamples, holdCountLimit);
    }
}

template <bool stereo>
void VolumeMeter::followPeaks (const float* left, const float* right, int numSamples) noexcept
{
    using Lanes = StereoLanes;

    // Hold counts saturate where floats still count in ones, far beyond any hold time.
    constexpr float countLimit = 16777216.0f;
    const auto toCount = [] (int count)
    { return (float) std::min (count, (int) countLimit); };

    const auto attack = Lanes::broadcast (attackCoefficient);
    const auto release = Lanes::broadcast (releaseCoefficient);
    const auto hold = Lanes::broadcast ((float) holdSamples);
    const auto largest = Lanes::broadcast (std::numeric_limits<float>::max());
    const auto infinity = Lanes::broadcast (std::numeric_limits<float>::infinity());
    const auto over = Lanes::broadcast (overLevel);
    const auto one = Lanes::broadcast (1.0f), limit = Lanes::broadcast (countLimit), zero = Lanes::broadcast (0.0f);

    auto current = Lanes::make (level[0], level[1]);
    // Counts become floats capped at 2^24, so counter + 1 stays exact.
    auto counter = Lanes::make (toCount (holdCounter[0]), toCount (holdCounter[1]));

    for (int i = 0; i < numSamples; ++i)
    {
        // An infinity is a real over and reads as full scale; a NaN reads as silence.
        auto v = Lanes::abs (Lanes::load (left, right, i));
        v = Lanes::select (Lanes::lessOrEqual (v, largest), v, Lanes::selectOrZero (Lanes::equal (v, infinity), over));

        const auto rising = Lanes::greater (v, current);
        // With a hold of 3, the counts after a peak are 1, 2, 3, so the third sample after it is
        // the first to release. This matches processPeak's "holdCounter + k + 1 >= holdSamples".
        const auto count = Lanes::min (counter + one, limit);
        const auto distance = current - v;
        const auto released = Lanes::select (Lanes::greaterOrEqual (count, hold), v + distance * release, current);
        // A rise follows the attack, and an attack coefficient of 0 jumps straight to v. A rise
        // also restarts the hold count from 0.
        current = Lanes::select (rising, v + distance * attack, released);
        counter = Lanes::select (rising, zero, count);
    }

    level[0] = current.left();
    // Exact, because the counts never exceed 2^24.
    holdCounter[0] = (int) counter.left();

    if constexpr (stereo)
    {
        level[1] = current.right();
        holdCounter[1] = (int) counter.right();
    }
}

void VolumeMeter::processRms (int ch, const float* samples, int numSamples) noexcept
{
    const auto window = rmsWindowSamples;
    auto current = level[ch];
    auto counter = holdCounter[ch];

    const auto followBallistics = [&] (float v)
    {
        const auto rising = v > current;
        // The count saturates rather than wrapping past the largest int.
        counter = rising ? 0 : (counter < std::numeric_limits<int>::max() ? counter + 1 : counter);
        const auto moved = v + (current - v) * (rising ? attackCoefficient : releaseCoefficient);
        // A falling level moves only once the hold has run out; until then it stays where it was.
        current = (rising || counter >= holdSamples) ? moved : current;
    };

    // The window rounds to 0 samples when its length times the sample rate is below half a sample.
    if (window <= 0)
    {
        // A window shorter than a sample holds nothing: the level reads as silence.
        for (int i = 0; i < numSamples; ++i)
            followBallistics (0.0f);
    }
    else
    {
        auto* ring = history[ch].getRawDataPointer();
        auto index = writeIndex[ch];
        auto sum = runningSum[ch];
        auto sinceRefresh = samplesSinceRefresh[ch];
        const auto inverseWindow = 1.0 / window;

        for (int i = 0; i < numSamples; ++i)
        {
            auto y = std::isfinite (samples[i]) ? samples[i] : 0.0f;
            y = (y + 0.1f) - 0.1f; // magnitudes that do not survive the addition become exactly 0
            // NaN and infinities become 0 here, unlike in peak mode, and clamping keeps each
            // square at or below 1e6.
            y = juce::jlimit (-1000.0f, 1000.0f, y);
            const auto squared = (double) (y * y);

            // A sliding sum: the square from window samples ago (0 after a reset) leaves and the
            // new one enters.
            sum = sum - ring[index] + squared;
            ring[index] = squared;

            if (++index == window)
                index = 0;

            // Every refreshInterval + 1 samples the sum is rebuilt from the ring, so rounding
            // drift in the running subtraction cannot build up.
            if (++sinceRefresh > refreshInterval)
            {
                double exactSum = 0.0;
                for (int k = 0; k < window; ++k)
                    exactSum += ring[k];

                // A line the timer is collecting at this moment is dropped rather than waited for.
                if (const juce::SpinLock::ScopedTryLockType refresh (refreshLock); refresh.isLocked() && numPendingRefreshes < maxPendingRefreshes)
                    pendingRefreshErrors[numPendingRefreshes++] = exactSum - sum;

                sum = exactSum;
                sinceRefresh = 0;
            }

            // Rounding in the running sum can leave it a hair below zero once the window is silent.
            followBallistics ((float) std::sqrt (std::max (0.0, sum) * inverseWindow));
        }

        writeIndex[ch] = index;
        runningSum[ch] = sum;
        samplesSinceRefresh[ch] = sinceRefresh;
    }

    level[ch] = current;
    holdCounter[ch] = counter;
}

void VolumeMeter::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    const juce::SpinLock::ScopedTryLockType sl (stateLock);

    // A listener is taking a change this moment: this block goes unmeasured.
    if (! sl.isLocked())
        return;

    const ScopedFlushDenormals noDenormals;

    // A relaxed load skips the read-modify-write on the usual block where nothing changed.
    if (pendingChanges.load (std::memory_order_relaxed) != 0)
        applyChanges (pendingChanges.exchange (0, std::memory_order_acquire));

    // Listeners store the over level atomically, so scale changes never need stateLock.
    overLevel = scaleOverLevel.load (std::memory_order_relaxed);

    // A view showed the levels falling while no blocks came: go on from what it showed.
    if (const auto decay = viewDecay.load (std::memory_order_acquire); decay != 0)
    {
        // The decay applies only if the view computed it from the last block's timestamp; a factor
        // from an older publication is dropped.
        if ((juce::uint32) (decay >> 32) == lastProcessTime)
        {
            const auto factor = floatOf ((juce::uint32) decay);

            for (auto& l : level)
            {
                l *= factor;
                // Levels below 1e-5 (-100 dB) become 0, as the view does.
                if (l < 1.0e-5f)
                    l = 0.0f;
            }
        }

        viewDecay.store (0, std::memory_order_relaxed);
    }

    const auto numSamples = buffer.getNumSamples();
    // Extra channels are ignored. With no channels nothing is measured, but the timestamp is still
    // published.
    const auto channels = std::min (numChannels, buffer.getNumChannels());

    if (calcModeIndex == 0)
    {
        if (channels == 2)
            processPeak<true> (buffer.getReadPointer (0), buffer.getReadPointer (1), numSamples);
        else if (channels == 1)
            processPeak<false> (buffer.getReadPointer (0), buffer.getReadPointer (0), numSamples);
    }
    else
    {
        for (int ch = 0; ch < channels; ++ch)
            processRms (ch, buffer.getReadPointer (ch), numSamples);
    }

    // The levels are published even when nothing was measured, which tells views that blocks are
    // still coming.
    lastProcessTime = juce::Time::getApproximateMillisecondCounter();
    publishLevels();
}

void VolumeMeter::timerCallback()
{
    // The errors are copied under the lock and printed after releasing it, so console output never
    // holds a lock the audio thread tries.
    double errors[maxPendingRefreshes];
    int count;

    {
        // Never wait for the audio thread; the lines can come on a later tick.
        const juce::SpinLock::ScopedTryLockType sl (refreshLock);
        if (! sl.isLocked() || numPendingRefreshes == 0)
            return;

        count = numPendingRefreshes;
        std::copy (pendingRefreshErrors, pendingRefreshErrors + count, errors);
        numPendingRefreshes = 0;
    }

    for (int i = 0; i < count; ++i)
        std::cout << "Refreshed RMS with error " << juce::String::formatted ("%g", errors[i]) << std::endl;
}

//==============================================================================
void VolumeMeter::parameterValueChanged (int parameterIndex, float)
{
    // This may run on any thread, so each branch either posts change bits or works through atomics
    // and try locks.
    auto* parameter = getParameters()[parameterIndex];

    if (parameter == calcMode)
    {
        requestChanges (calcModeChange);
    }
    else if (parameter == rmsWindow)
    {
        requestChanges (rmsWindowChange);
    }
    else if (parameter == scaleMode || parameter == min || parameter == max || parameter == skew)
    {
        // Scale changes affect only the over level and the display range, so no change bits are
        // needed.
        scaleOverLevel.store (overLevelOfScale());
        updateRange();
    }
    else if (parameter == attack || parameter == hold || parameter == release)
    {
        requestChanges (ballisticsChange);
    }
}

//==============================================================================
float VolumeMeter::getNormalisedLevel (int channel)
{
    if (! juce::isPositiveAndBelow (channel, numChannels))
        return 0.0f;

    juce::uint32 time;
    float l;

    // Retries until the timestamp is the same before and after, so the level belongs to that
    // timestamp's block.
    do
    {
        time = shownTime.load (std::memory_order_acquire);
        l = shownLevel[channel].load (std::memory_order_relaxed);
    } while (shownTime.load (std::memory_order_acquire) != time);

    const auto now = juce::Time::getMillisecondCounter();

    // Unsigned subtraction stays correct across counter wrap-around. For example, 200 ms since the
    // last block at 48000 Hz gives 4800 samples; with a 100 ms release, c^4800 = 0.5 halves the
    // level.
    if (now - time > 100)
    {
        // The fall counts from 100 ms after the last block, whenever it is read.
        const auto elapsedSamples = (float) ((double) (now - time - 100) / 1000.0 * shownRate.load (std::memory_order_relaxed));
        const auto factor = std::pow (shownRelease.load (std::memory_order_relaxed), elapsedSamples);
        // Publishes the factor together with the timestamp it was computed from, so the next block
        // continues from the shown level instead of jumping back.
        viewDecay.store (((juce::uint64) time << 32) | bitsOf (factor), std::memory_order_release);

        l *= factor;
        if (l < 1.0e-5f)
            l = 0.0f;
    }

    return levelToProportion (l);
}

float VolumeMeter::levelToProportion (float x) const
{
    const juce::ScopedLock sl (lock);

    if (rangeChanged.load())
        refreshRangeLocked();

    if (scaleModeIndex == 2)
    {
        // Interpolation needs at least two points.
        if (customScale.size() < 2)
            return 0.0f;

        const auto d = toDecibels (x);

        if (d < customScale.getFirst().decibels)
            return 0.0f;

        if (d > customScale.getLast().decibels)
            return 1.0f;

        // Linear in decibels between neighbouring points, which must ascend. For example, points
        // (-60 dB, 0) and (0 dB, 1) put -30 dB at 0.5.
        for (int i = 0; i + 1 < customScale.size(); ++i)
        {
            const auto a = customScale.getReference (i);
            const auto b = customScale.getReference (i + 1);

            if (a.decibels <= d && d <= b.decibels)
                return b.decibels > a.decibels
                           ? a.proportion + (d - a.decibels) * (b.proportion - a.proportion) / (b.decibels - a.decibels)
                           : a.proportion;
        }

        // Reached only when no neighbouring pair brackets d.
        return 0.0f;
    }

    // An empty or reversed range has no proportions; views show their error state for it.
    if (displayRange.end <= displayRange.start)
        return 0.0f;

    // The linear mode compares gains, the others decibels, matching how refreshRangeLocked filled
    // displayRange.
    const auto value = scaleModeIndex == 0 ? x : toDecibels (x);

    if (! (value >= displayRange.start)) // also catches NaN
        return 0.0f;

    // Clamped to the end, so overs read as 1 rather than running off the scale.
    return displayRange.convertTo0to1 (std::min (value, displayRange.end));
}

float VolumeMeter::proportionToLevel (float proportion) const
{
    const juce::ScopedLock sl (lock);
    const auto p = juce::jlimit (0.0f, 1.0f, proportion);

    if (rangeChanged.load())
        refreshRangeLocked();

    if (scaleModeIndex == 2)
    {
        if (customScale.isEmpty())
            return 0.0f;

        // At or below the first point's proportion the result is the first level; above the last
        // point it is the last level.
        if (p <= customScale.getFirst().proportion)
            return fromDecibels (customScale.getFirst().decibels);

        for (int i = 0; i + 1 < customScale.size(); ++i)
        {
            const auto a = customScale.getReference (i);
            const auto b = customScale.getReference (i + 1);

            if (a.proportion <= p && p <= b.proportion)
                return fromDecibels (b.proportion > a.proportion
                                         ? a.decibels + (p - a.proportion) * (b.decibels - a.decibels) / (b.proportion - a.proportion)
                                         : a.decibels);
        }

        return fromDecibels (customScale.getLast().decibels);
    }

    // The inverse of levelToProportion for the linear and decibel modes.
    const auto v = displayRange.convertFrom0to1 (p);
    return scaleModeIndex == 0 ? v : fromDecibels (v);
}

//==============================================================================
std::unique_ptr<juce::Component> VolumeMeter::createView()
{
    // Returns nullptr when no view maker is set.
    if (auto maker = NodeViewFactory::getVolumeMeterViewMaker())
        return maker (*this);

    return nullptr;
}
} // namespace tqfx
