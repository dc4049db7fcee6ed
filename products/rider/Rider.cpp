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
    return juce::AudioParameterFloatAttributes().withLabel ("ms").withStringFromValueFunction (text3Decimals);
}

} // namespace

Rider::Rider()
    : Processor (1, 1)
{
    const juce::StringArray intervals { "64", "96", "128", "192", "256", "384", "512", "768", "1024", "1536", "2048" };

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

    for (auto* parameter : getParameters())
        parameter->addListener (this);
}

Rider::~Rider()
{
    for (auto* parameter : getParameters())
        parameter->removeListener (this);

    const juce::ScopedLock sl (lock);
    history.clear();
    listeners.clear();
}

//==============================================================================
void Rider::prepareToPlay (double newSampleRate, int)
{
    const juce::ScopedLock sl (lock);
    sampleRate = newSampleRate;
    reset();
}

void Rider::reset()
{
    // The follower and the gain carry on; only the history starts afresh.
    const juce::ScopedLock sl (lock);
    resetHistory();
}

void Rider::resetHistory()
{
    const juce::ScopedLock sl (lock);
    sampleCounter = 0;

    const auto longest = (double) historyLength->getNormalisableRange().end;
    const auto size = juce::roundToInt (longest * sampleRate / intervalSamples) + 10;

    history.resize (size);
    for (auto& entry : history)
        entry.time = -1;

    writeIndex = 0;
    pendingEntry = { intervalSamples, 0.0f, 0.0f };

    listeners.call (&Listener::historyChanged);
}

void Rider::parameterValueChanged (int parameterIndex, float)
{
    const juce::ScopedLock sl (lock);
    auto* parameter = getParameters()[parameterIndex];

    if (parameter == historyInterval)
    {
        intervalSamples = historyInterval->getCurrentChoiceName().getIntValue();
        resetHistory();
    }
    else if (parameter == historyLength)
    {
        listeners.call (&Listener::historyChanged);
    }
}

float Rider::timeToCoefficient (float ms) const
{
    if (ms <= 0.001f)
        return 0.0f;

    const auto seconds = ms / 1000.0f;
    return (float) std::exp (-std::log (2.0) / ((double) seconds * sampleRate));
}

//==============================================================================
float Rider::cachedCoefficient (CachedCoefficient& cache, float ms)
{
    if (ms != cache.ms || sampleRate != cache.sampleRate)
        cache = { ms, sampleRate, timeToCoefficient (ms) };

    return cache.coefficient;
}

void Rider::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    const ScopedFlushDenormals noDenormals;
    const juce::ScopedLock sl (lock);

    const auto numChannels = buffer.getNumChannels();
    if (sampleRate <= 0.0 || history.isEmpty() || numChannels == 0)
        return;

    if (numChannels > 1)
        process<true> (buffer.getWritePointer (0), buffer.getWritePointer (1), buffer.getNumSamples());
    else
        process<false> (buffer.getWritePointer (0), buffer.getWritePointer (0), buffer.getNumSamples());
}

template <bool stereo>
void Rider::process (float* left, float* right, int numSamples) noexcept
{
    const auto target = targetLevel->get();
    auto lo = minGain->get();
    auto hi = maxGain->get();
    const auto threshold = gateThreshold->get();
    const auto action = gateAction->getIndex();

    if (lo > hi)
        std::swap (lo, hi);

    const auto holdGain = action == 0;
    const auto gateGain = action == 2 ? lo : action == 3 ? hi
                                                         : 1.0f;

    const auto followerCoefficient = cachedCoefficient (followerCache, pfRelease->get());
    const auto gainCoefficient = cachedCoefficient (gainCache, speed->get());

    // The state lives in locals for the block and is written back once.
    auto currentLevel = level;
    auto currentGain = gain;
    auto counter = sampleCounter;
    auto pending = pendingEntry;
    auto slot = writeIndex;
    auto* const ring = history.getRawDataPointer();
    const auto size = history.size();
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
        m = std::max (m, m + (currentLevel - m) * followerCoefficient);
        currentLevel = m;

        auto g = m >= threshold ? target / m : (holdGain ? currentGain : gateGain);
        g = std::min (std::max (g, lo), hi);
        g = g + (currentGain - g) * gainCoefficient;
        currentGain = g;

        left[i] = l * g;
        if constexpr (stereo)
            right[i] = r * g;

        ++counter;
        pending.level = std::max (m, pending.level);
        pending.gain = g;

        if (counter >= pending.time)
        {
            if (++slot == size)
                slot = 0;

            ring[slot] = pending;
            pending = { counter + intervalSamples, 0.0f, 0.0f };
        }
    }

    level = currentLevel;
    gain = currentGain;
    sampleCounter = counter;
    pendingEntry = pending;
    writeIndex = slot;
}

//==============================================================================
void Rider::addListener (Listener* listener)
{
    const juce::ScopedLock sl (lock);
    listeners.add (listener);
}

void Rider::removeListener (Listener* listener)
{
    const juce::ScopedLock sl (lock);
    listeners.remove (listener);
}

int Rider::getWriteIndex() const
{
    const juce::ScopedLock sl (lock);
    return writeIndex;
}

int Rider::getHistorySize() const
{
    const juce::ScopedLock sl (lock);
    return history.size();
}

Rider::HistoryEntry Rider::getHistoryEntry (int index) const
{
    const juce::ScopedLock sl (lock);
    return juce::isPositiveAndBelow (index, history.size()) ? history.getReference (index) : HistoryEntry {};
}

float Rider::getLevel() const
{
    const juce::ScopedLock sl (lock);
    return level;
}

float Rider::getGain() const
{
    const juce::ScopedLock sl (lock);
    return gain;
}

//==============================================================================
juce::AudioProcessorEditor* Rider::createEditor()
{
    if (auto maker = NodeViewFactory::getParameterTreeEditorMaker())
        return maker (*this);

    return Processor::createEditor();
}
} // namespace tqfx
