#include "Rider.h"

#include <tqfx/NodeViewFactory.h>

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

    // The larger magnitude of two samples; a NaN or infinite sample counts as silence.
    float peakOf (float left, float right)
    {
        constexpr auto largest = std::numeric_limits<float>::max();
        const auto m = std::max (std::abs (left), std::abs (right));

        if (m <= largest)
            return m;

        const auto l = std::abs (left) <= largest ? std::abs (left) : 0.0f;
        const auto r = std::abs (right) <= largest ? std::abs (right) : 0.0f;
        return std::max (l, r);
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
void Rider::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;
    const juce::ScopedLock sl (lock);

    const auto numChannels = buffer.getNumChannels();
    if (sampleRate <= 0.0 || history.isEmpty() || numChannels == 0)
        return;

    const auto target = targetLevel->get();
    auto lo = minGain->get();
    auto hi = maxGain->get();
    const auto threshold = gateThreshold->get();
    const auto action = gateAction->getIndex();

    if (lo > hi)
        std::swap (lo, hi);

    const auto holdGain = action == 0;
    const auto gateGain = action == 2 ? lo : action == 3 ? hi : 1.0f;

    const auto followerCoefficient = timeToCoefficient (pfRelease->get());
    const auto gainCoefficient = timeToCoefficient (speed->get());

    auto* left = buffer.getWritePointer (0);
    auto* right = numChannels > 1 ? buffer.getWritePointer (1) : nullptr;
    const auto size = history.size();
    const auto numSamples = buffer.getNumSamples();

    for (int i = 0; i < numSamples; ++i)
    {
        const auto l = left[i];
        const auto r = right != nullptr ? right[i] : l;

        auto m = peakOf (l, r);
        if (level > m)
            m = m + (level - m) * followerCoefficient;
        level = m;

        auto g = m >= threshold ? target / m : (holdGain ? gain : gateGain);

        if (g < lo)
            g = lo;
        else if (g > hi)
            g = hi;

        g = g + (gain - g) * gainCoefficient;
        gain = g;

        left[i] = l * g;
        if (right != nullptr)
            right[i] = r * g;

        ++sampleCounter;
        pendingEntry.level = std::max (m, pendingEntry.level);
        pendingEntry.gain = g;

        if (sampleCounter >= pendingEntry.time)
        {
            writeIndex = (writeIndex + 1) % size;
            history.getReference (writeIndex) = pendingEntry;
            pendingEntry = { sampleCounter + intervalSamples, 0.0f, 0.0f };
        }
    }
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
