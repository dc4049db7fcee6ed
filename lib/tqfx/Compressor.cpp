#include "Compressor.h"

#include "NodeViewFactory.h"

#include <cmath>

namespace tqfx
{
namespace
{
    float decibelsToGain (float decibels, float minusInfinityDb)
    {
        return decibels > minusInfinityDb ? std::pow (10.0f, decibels * 0.05f) : 0.0f;
    }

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
    if (milliseconds <= 0.001f)
        return 0.0f;

    const auto ln2 = std::log (2.0f);
    const auto seconds = milliseconds / 1000.0f;
    return (float) std::exp (-(double) ln2 / ((double) seconds * sampleRate));
}

float Compressor::Detector::computeGain (float level) const
{
    if (level <= kneeLowerGain)
        return 1.0f;

    if (level >= kneeUpperGain)
        return std::pow (level * inverseThresholdGain, inverseRatio - 1.0f);

    const auto d = juce::Decibels::gainToDecibels (level, -100.0f);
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
    gain->addListener (this);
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
    if (parameterIndex == gain->getParameterIndex())
        makeupGain.setTargetValue (getMakeupGain());
}

void Compressor::prepareToPlay (double newSampleRate, int)
{
    sampleRate = newSampleRate;

    for (auto& d : detectors)
    {
        d.sampleRate = newSampleRate;
        d.envelope = 0.0f;
        d.gainState = 1.0f;
    }

    makeupGain.reset ((int) std::floor (newSampleRate * 0.01));
    reset();
}

void Compressor::reset()
{
    makeupGain.setCurrentAndTargetValue (getMakeupGain());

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
        d.kneeLowerGain = decibelsToGain (thresholdDb - kneeDb * 0.5f, -200.0f);
        d.kneeUpperGain = decibelsToGain (thresholdDb + kneeDb * 0.5f, -200.0f);
    }
}

void Compressor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    updateDetectors();

    const auto numChannels = juce::jmin (2, buffer.getNumChannels());
    const auto numSamples = buffer.getNumSamples();
    float* channels[2] = {};

    for (int ch = 0; ch < numChannels; ++ch)
        channels[ch] = buffer.getWritePointer (ch);

    for (int i = 0; i < numSamples; ++i)
    {
        const auto makeup = makeupGain.getNextValue();

        for (int ch = 0; ch < numChannels; ++ch)
        {
            auto& d = detectors[ch];
            const auto x = channels[ch][i];

            auto a = std::abs (x);
            if (d.envelope > a)
                a += (d.envelope - a) * d.peakReleaseCoefficient;

            // A NaN or infinite sample would stay in the follower for good; the detector skips it.
            if (std::isfinite (a))
                d.envelope = a;

            auto g = d.computeGain (d.envelope);
            g += (d.gainState - g) * (d.gainState > g ? d.attackCoefficient : d.releaseCoefficient);
            d.gainState = g;

            channels[ch][i] = g * x * makeup;
        }
    }
}

//==============================================================================
std::unique_ptr<juce::Component> Compressor::createView()
{
    if (auto maker = NodeViewFactory::getCompressorViewMaker())
        return maker (*this);

    return nullptr;
}
} // namespace tqfx
