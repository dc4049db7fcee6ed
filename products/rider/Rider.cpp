/*
 * Rides the gain sample by sample: a peak follower measures the larger channel, the gain that
 * would bring it to the target is held between the minimum and maximum gains and smoothed, and a
 * gate action takes over below the threshold. prepareToPlay must come first: until then the sample
 * rate and capacity are zero and processBlock leaves the audio as it is. Every write to the
 * history ring, every reset and every listener call happens under historyLock, which the audio
 * thread only tries; readers take storageLock, which only prepareToPlay also takes, and read slots
 * through their versions.
 */
#include "Rider.h"

#include <tqfx/NodeViewFactory.h>
#include <tqfx/ScopedFlushDenormals.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace tqfx
{
namespace
{
juce::AudioParameterFloatAttributes millisecondAttributes()
{
    // Millisecond values show with three decimals.
    return juce::AudioParameterFloatAttributes().withLabel ("ms").withStringFromValueFunction (text3Decimals);
}

} // namespace

Rider::Rider()
    : Processor (1, 1)
{
    // Samples between two history snapshots; 256 is the starting choice.
    const juce::StringArray intervals { "64", "96", "128", "192", "256", "384", "512", "768", "1024", "1536", "2048" };

    // Target runs from -50 dB to 0 dB (default -6 dB); minimum and maximum gains each run ±30 dB
    // (defaults -6 and +6 dB); the gate threshold defaults to -50 dB.
    addParameter (targetLevel = createGainParameter ({ "targetLevel", 1 }, "Target Level",
                                                     std::pow (10.0f, -2.5f), 1.0f, std::pow (10.0f, -0.3f)));
    addParameter (minGain = createGainParameter ({ "minGain", 1 }, "Minimum Gain",
                                                 std::pow (10.0f, -1.5f), std::pow (10.0f, 1.5f), std::pow (10.0f, -0.3f)));
    addParameter (maxGain = createGainParameter ({ "maxGain", 1 }, "Maximum Gain",
                                                 std::pow (10.0f, -1.5f), std::pow (10.0f, 1.5f), std::pow (10.0f, 0.3f)));
    addParameter (gateThreshold = createGainParameter ({ "gateThreshold", 1 }, "Gate Threshold",
                                                       0.0f, 1.0f, std::pow (10.0f, -2.5f)));
    addParameter (gateAction = new juce::AudioParameterChoice ({ "gateAction", 1 }, "Target Gain when Level < Gate Threshold",
                                                               { "Hold", "0dB", "Minimum", "Maximum" }, 0));
    addParameter (pfRelease = new juce::AudioParameterFloat ({ "pf_release", 1 }, "Peak Follower Release",
                                                             makeCentredRange (0.0f, 100.0f, 500.0f), 50.0f,
                                                             millisecondAttributes()));
    // The time is turned into a per-sample coefficient by timeToCoefficient; the default is 500
    // ms.
    addParameter (speed = new juce::AudioParameterFloat ({ "speed", 1 }, "Speed (time for gain to change by 6dB)",
                                                         makeCentredRange (0.0f, 400.0f, 2000.0f), 500.0f,
                                                         millisecondAttributes()));
    addParameter (historyInterval = new juce::AudioParameterChoice ({ "historyInterval", 1 }, "Display History Interval",
                                                                    intervals, intervals.indexOf ("256")));
    addParameter (historyLength = new juce::AudioParameterFloat ({ "historyLength", 1 }, "Display History Length",
                                                                 juce::NormalisableRange<float> (0.5f, 20.0f, 0.0f, 1.0f), 8.0f,
                                                                 juce::AudioParameterFloatAttributes()
                                                                     .withLabel ("seconds")
                                                                     .withStringFromValueFunction (text2Decimals)));

    // The rider listens to its own parameters so that interval and length changes reach
    // parameterValueChanged; the destructor undoes this.
    for (auto* parameter : getParameters())
        parameter->addListener (this);
}

Rider::~Rider()
{
    for (auto* parameter : getParameters())
        parameter->removeListener (this);

    // Cleared under historyLock so that no block is calling the listeners while they go.
    const juce::SpinLock::ScopedLockType sl (historyLock);
    listeners.clear();
}

//==============================================================================
void Rider::Slot::write (const HistoryEntry& entry) noexcept
{
    // Writers hold historyLock, so only one writes a slot at a time; the odd version marks the
    // write as under way.
    const auto v = version.load (std::memory_order_relaxed);
    version.store (v + 1, std::memory_order_relaxed);
    // Keeps the odd version ahead of the data stores for any reader.
    std::atomic_thread_fence (std::memory_order_release);
    time.store (entry.time, std::memory_order_relaxed);
    level.store (entry.level, std::memory_order_relaxed);
    gain.store (entry.gain, std::memory_order_relaxed);
    // Even again, publishing the new data with it.
    version.store (v + 2, std::memory_order_release);
}

Rider::HistoryEntry Rider::Slot::read() const noexcept
{
    for (;;)
    {
        const auto before = version.load (std::memory_order_acquire);
        HistoryEntry entry { time.load (std::memory_order_relaxed), level.load (std::memory_order_relaxed),
                             gain.load (std::memory_order_relaxed) };
        std::atomic_thread_fence (std::memory_order_acquire);

        // An odd version, or one that changed during the loads, means a write overlapped; the loop
        // reads the slot again.
        if ((before & 1) == 0 && version.load (std::memory_order_relaxed) == before)
            return entry;
    }
}

Rider::HistoryEntry Rider::readSlot (int index) const noexcept
{
    // An index outside the allocation gives an empty entry with time -1.
    return juce::isPositiveAndBelow (index, capacity) ? slots[(size_t) index].read() : HistoryEntry {};
}

//==============================================================================
void Rider::prepareToPlay (double newSampleRate, int)
{
    // storageLock keeps readers out while the slots may be replaced; historyLock keeps the audio
    // thread's try from writing the ring.
    const juce::ScopedLock storage (storageLock);
    const juce::SpinLock::ScopedLockType sl (historyLock);
    sampleRate = newSampleRate;

    // Room for the shortest interval, so that a change of interval never allocates.
    const auto shortest = historyInterval->choices[0].getIntValue();
    // Example at 48 kHz: 20 s × 48000 / 64 + 10 = 15010 slots.
    const auto needed = juce::roundToInt ((double) historyLength->getNormalisableRange().end * sampleRate / shortest) + 10;

    // Storage only grows: a lower rate keeps the larger ring.
    if (needed > capacity)
    {
        slots = std::make_unique<Slot[]> ((size_t) needed);
        capacity = needed;
    }

    resetHistoryLocked();
}

void Rider::reset()
{
    // The follower and the gain carry on; only the history starts afresh.
    resetHistory();
}

void Rider::resetHistory()
{
    // Set before the try, so a request that meets a busy lock is left for the holder to take.
    historyResetPending.store (true, std::memory_order_release);

    // Whoever holds the lock is the audio thread in a block, which takes the request at its next
    // one, or another reset.
    const juce::SpinLock::ScopedTryLockType sl (historyLock);

    // The exchange clears the flag, so a request resets once, and nothing is done if another reset
    // has already taken it.
    if (sl.isLocked() && historyResetPending.exchange (false, std::memory_order_acquire))
        resetHistoryLocked();
}

void Rider::resetHistoryLocked()
{
    sampleCounter = 0;
    // Example at 48 kHz with 256: 20 × 48000 / 256 + 10 = 3760 slots in use, no more than the
    // capacity.
    intervalSamples = historyInterval->getCurrentChoiceName().getIntValue();

    const auto longest = (double) historyLength->getNormalisableRange().end;
    const auto size = juce::jmin (capacity, juce::roundToInt (longest * sampleRate / intervalSamples) + 10);

    // Slots that are already empty are left as they are; every emptied slot gets a new version, so
    // a reader on it reads again.
    for (int i = 0; i < capacity; ++i)
        if (slots[(size_t) i].time.load (std::memory_order_relaxed) >= 0)
            slots[(size_t) i].write ({});

    // Slot 0 stays empty: the first snapshot goes to slot 1, so the newest entry reads time -1
    // until one is written.
    writeIndex.store (0, std::memory_order_release);
    historySize.store (juce::jmax (0, size), std::memory_order_release);
    // The first snapshot is due once intervalSamples samples have passed.
    pendingEntry = { intervalSamples, 0.0f, 0.0f };

    callListeners();
}

void Rider::callListeners()
{
    // Each caller holds historyLock.
    for (auto* listener : listeners)
        listener->historyChanged();
}

void Rider::parameterValueChanged (int parameterIndex, float)
{
    auto* parameter = getParameters()[parameterIndex];

    // A new interval changes the spacing of the snapshots and the ring size, so the history starts
    // again.
    if (parameter == historyInterval)
    {
        resetHistory();
    }
    else if (parameter == historyLength)
    {
        // Only the displayed length changes here, not the ring, so the listeners only need to be
        // told.
        const juce::SpinLock::ScopedTryLockType sl (historyLock);

        // Held by a block, which tells the listeners at its next one, or by a reset, which tells them too.
        if (sl.isLocked())
            callListeners();
        else
            lengthChangePending.store (true, std::memory_order_release);
    }
}

float Rider::timeToCoefficient (float ms) const
{
    // Times of 0.001 ms or less give a coefficient of 0: no smoothing.
    if (ms <= 0.001f)
        return 0.0f;

    const auto seconds = ms / 1000.0f;
    // The distance to the goal halves in the given time: 500 ms at 48 kHz is 24000 samples, giving
    // exp(-0.693 / 24000), about 0.999971.
    return (float) std::exp (-std::log (2.0) / ((double) seconds * sampleRate));
}

//==============================================================================
float Rider::cachedCoefficient (CachedCoefficient& cache, float ms)
{
    // The starting ms of -1 makes the first call compute the coefficient.
    if (ms != cache.ms || sampleRate != cache.sampleRate)
        cache = { ms, sampleRate, timeToCoefficient (ms) };

    return cache.coefficient;
}

void Rider::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    // Denormals are flushed so that decaying values stay fast.
    const ScopedFlushDenormals noDenormals;

    const auto numChannels = buffer.getNumChannels();
    if (sampleRate <= 0.0 || capacity == 0 || numChannels == 0)
        return;

    auto* left = buffer.getWritePointer (0);
    // A mono buffer reads channel 0 for both sides; only the stereo path writes the second
    // channel.
    auto* right = buffer.getWritePointer (numChannels > 1 ? 1 : 0);
    const auto numSamples = buffer.getNumSamples();

    // The history is display work: a block that meets a reset on another thread records nothing.
    const juce::SpinLock::ScopedTryLockType sl (historyLock);

    // The follower and gain still run; the sample counter and pending snapshot stay where they
    // were.
    if (! sl.isLocked())
    {
        if (numChannels > 1)
            process<true, false> (left, right, numSamples);
        else
            process<false, false> (left, right, numSamples);
        return;
    }

    // The cheap relaxed load passes the usual case; the exchange claims the request so it is
    // handled once.
    if (historyResetPending.load (std::memory_order_relaxed) && historyResetPending.exchange (false, std::memory_order_acquire))
        resetHistoryLocked();

    if (lengthChangePending.load (std::memory_order_relaxed) && lengthChangePending.exchange (false, std::memory_order_acquire))
        callListeners();

    if (numChannels > 1)
        process<true, true> (left, right, numSamples);
    else
        process<false, true> (left, right, numSamples);
}

template <bool stereo, bool record>
void Rider::process (float* left, float* right, int numSamples) noexcept
{
    // Parameters are read once per block.
    const auto target = targetLevel->get();
    auto lo = minGain->get();
    auto hi = maxGain->get();
    const auto threshold = gateThreshold->get();
    const auto action = gateAction->getIndex();

    // Inverted bounds are swapped, so the clamp below always has lo at or below hi.
    if (lo > hi)
        std::swap (lo, hi);

    // Choice indices follow the list: 0 holds the gain, 1 aims at unity, 2 at the minimum and 3 at
    // the maximum.
    const auto holdGain = action == 0;
    const auto gateGain = action == 2 ? lo : action == 3 ? hi
                                                         : 1.0f;

    const auto followerCoefficient = cachedCoefficient (followerCache, pfRelease->get());
    const auto gainCoefficient = cachedCoefficient (gainCache, speed->get());

    // The state lives in locals for the block and is written back once.
    auto currentLevel = level.load (std::memory_order_relaxed);
    auto currentGain = gain.load (std::memory_order_relaxed);
    auto counter = sampleCounter;
    auto pending = pendingEntry;
    // The slot of the last snapshot written; the next goes one further on.
    auto slot = writeIndex.load (std::memory_order_relaxed);
    auto* const ring = slots.get();
    const auto size = historySize.load (std::memory_order_relaxed);
    // Comparing with the largest float is false for NaN and true only for finite magnitudes, so
    // any other sample becomes 0.
    constexpr auto largest = std::numeric_limits<float>::max();

    for (int i = 0; i < numSamples; ++i)
    {
        const auto l = left[i];
        const auto r = right[i];

        // The larger magnitude; a NaN or infinite sample counts as silence. Instant rise, then a
        // fall with the follower's half-life (the larger of the two is the one that applies).
        auto al = std::abs (l), ar = std::abs (r);
        al = al <= largest ? al : 0.0f;
        ar = ar <= largest ? ar : 0.0f;
        auto m = std::max (al, ar);
        // The decayed value wins while it is higher: with level 0.5, input 0.1 and coefficient 0.9
        // it gives 0.1 + 0.4 × 0.9 = 0.46.
        m = std::max (m, m + (currentLevel - m) * followerCoefficient);
        currentLevel = m;

        // Example: target 0.5 and level 0.25 give 2.0, which a maximum of 1.995 (+6 dB) brings
        // down to 1.995. With threshold 0 and silence the ratio is infinite and ends at hi. Hold
        // keeps the current gain as the goal.
        auto g = m >= threshold ? target / m : (holdGain ? currentGain : gateGain);
        g = std::min (std::max (g, lo), hi);
        // One-pole smoothing towards the goal; a coefficient of 0 jumps straight to it.
        g = g + (currentGain - g) * gainCoefficient;
        currentGain = g;

        left[i] = l * g;
        if constexpr (stereo)
            right[i] = r * g;

        if constexpr (record)
        {
            ++counter;
            // A snapshot keeps the highest level of its interval and the gain of its last sample.
            pending.level = std::max (m, pending.level);
            pending.gain = g;

            // With 256-sample intervals, snapshots fall at samples 256, 512, 768 and so on after a
            // reset.
            if (counter >= pending.time)
            {
                if (++slot == size)
                    slot = 0;

                ring[slot].write (pending);
                pending = { counter + intervalSamples, 0.0f, 0.0f };
            }
        }
    }

    // State is written back once per block, so getLevel and getGain move block by block.
    level.store (currentLevel, std::memory_order_relaxed);
    gain.store (currentGain, std::memory_order_relaxed);

    if constexpr (record)
    {
        // Saved only when recording, so a block that missed the lock leaves the history where it
        // was.
        sampleCounter = counter;
        pendingEntry = pending;
        // Readers start their walk from the slot published here.
        writeIndex.store (slot, std::memory_order_release);
    }
}

//==============================================================================
void Rider::addListener (Listener* listener)
{
    // Taking historyLock waits out any block or reset calling the listeners; a listener is added
    // once at most.
    const juce::SpinLock::ScopedLockType sl (historyLock);
    listeners.addIfNotAlreadyThere (listener);
}

void Rider::removeListener (Listener* listener)
{
    const juce::SpinLock::ScopedLockType sl (historyLock);
    listeners.removeAllInstancesOf (listener);
}

int Rider::getWriteIndex() const
{
    return writeIndex.load (std::memory_order_acquire);
}

int Rider::getHistorySize() const
{
    return historySize.load (std::memory_order_acquire);
}

Rider::HistoryEntry Rider::getHistoryEntry (int index) const
{
    const juce::ScopedLock sl (storageLock);
    // The index is checked against the size in use, which can be smaller than the allocation.
    return juce::isPositiveAndBelow (index, historySize.load (std::memory_order_acquire)) ? readSlot (index) : HistoryEntry {};
}

Rider::HistoryEntry Rider::getNewestHistoryEntry() const
{
    const juce::ScopedLock sl (storageLock);
    return readSlot (writeIndex.load (std::memory_order_acquire));
}

float Rider::getLevel() const
{
    // Relaxed: the value from the end of the latest block, with no ordering against the history.
    return level.load (std::memory_order_relaxed);
}

float Rider::getGain() const
{
    return gain.load (std::memory_order_relaxed);
}

//==============================================================================
juce::AudioProcessorEditor* Rider::createEditor()
{
    // The factory's maker is used only once it has been installed.
    if (auto maker = NodeViewFactory::getParameterTreeEditorMaker())
        return maker (*this);

    return Processor::createEditor();
}
} // namespace tqfx
