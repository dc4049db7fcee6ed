/*
 * Sets up the level rider plugin: six host parameters, and a graph that runs the input through an
 * input meter, a Rider node and an output gain node, plus two ParamMapper nodes built from speed
 * and sensitivity and aimed at the rider's speed and gate threshold. parameterValueChanged copies
 * target level, minimum, maximum and output gain into the nodes. On each change of the first three
 * it runs clampGainRange, which moves a bound through a ParameterRuleGuard whose callback leads
 * back into parameterValueChanged. replaceStateFromXml holds the clamp back while a state loads,
 * then runs it once; copyStateAsXml first has the rule announce its moves.
 */
#include "OmbrelAudioProcessor.h"

#include "Rider.h"
#include "editor/OmbrelAudioProcessorEditor.h"

#include <editor/ResizableEditor.h>

#include <processor/ProductInfo.h>
#include <processor/ValueTexts.h>
#include <tqfx/Gain.h>
#include <tqfx/ParamMapper.h>
#include <tqfx/VolumeMeter.h>

#include <cmath>

const ProductInfo& getProductInfo()
{
    // Built on the first call and shared by every later caller; getName reads its name from here.
    static const ProductInfo info { "Ombrel", "Ombrel", "Ombrel", "Ombrel - User Guide.pdf", "1.0.1" };
    return info;
}

namespace
{
float powerOfTen (float exponent)
{
    return std::pow (10.0f, exponent);
}

juce::AudioParameterFloat* riderGainParameter (const char* id, const char* name, float minGain, float maxGain, float defaultGain,
                                               std::function<juce::String (float, int)> valueToText)
{
    // Every gain parameter here is version 1 of its ID; the text function decides how the host
    // shows its value.
    return tqfx::createGainParameter ({ id, 1 }, name, minGain, maxGain, defaultGain, std::move (valueToText));
}

void moveInsideRange (ParameterRuleGuard& rule, juce::AudioParameterFloat& parameter, float gain)
{
    // convertTo0to1 limits the gain to the parameter's range, so a gain outside it lands on the
    // nearer end and the value set always fits the range.
    const auto normalised = parameter.convertTo0to1 (gain);
    // Skipped when the normalised value is not finite, or already within 1e-6 of the current one:
    // the second test is what ends the call back into clampGainRange once a bound sits where it
    // belongs.
    if (std::isfinite (normalised) && ! (std::abs (normalised - static_cast<juce::AudioProcessorParameter&> (parameter).getValue()) <= 1.0e-6f))
        rule.set (parameter, parameter.convertFrom0to1 (normalised));
}

std::unique_ptr<juce::AudioParameterFloat> percentParameter (const char* id, const char* name)
{
    // A continuous linear 0 to 1 range shown as a percentage, starting at the middle.
    return std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { id, 1 }, name,
                                                        juce::NormalisableRange<float> (0.0f, 1.0f, 0.0f, 1.0f), 0.5f,
                                                        juce::AudioParameterFloatAttributes()
                                                            .withLabel ("%")
                                                            .withStringFromValueFunction (percentValueToText)
                                                            .withValueFromStringFunction (tqfx::percentTextToValue));
}
} // namespace

// Host text for the rider's gains: 10^-0.6 gives "-12.0", 2 gives "+6.0" (6.02 dB), 0 gives minus
// infinity.
juce::String gainToDecibelText1Decimal (float gain, int)
{
    if (gain == 0.0f)
        return "-" + tqfx::infinitySymbol;

    auto decibels = juce::Decibels::gainToDecibels (gain);
    // Anything that would print as zero is made exactly zero, so 0.995 (-0.04 dB) shows "0.0", not
    // "-0.0".
    if (std::abs (decibels * 10.0f) < 1.0f)
        decibels = 0.0f;

    const juce::String text (decibels, 1);
    return decibels > 0.0f ? "+" + text : text;
}

//==============================================================================
OmbrelAudioProcessor::OmbrelAudioProcessor() = default;
OmbrelAudioProcessor::~OmbrelAudioProcessor() = default;

const juce::String OmbrelAudioProcessor::getName() const
{
    return getProductInfo().name;
}

juce::AudioProcessorEditor* OmbrelAudioProcessor::createEditor()
{
    // The editor's content is initialised once its wrapper exists, before the host receives the
    // editor.
    auto* editor = new ResizableEditor<OmbrelAudioProcessorEditor> (*this, 1.0f);
    editor->content->initialise();
    return editor;
}

void OmbrelAudioProcessor::createParameters (juce::AudioProcessorValueTreeState::ParameterLayout& layout)
{
    // The layout takes ownership; the same pointer comes back so the member can still reach the
    // parameter.
    auto add = [&layout] (juce::AudioParameterFloat* parameter)
    {
        layout.add (std::unique_ptr<juce::AudioParameterFloat> (parameter));
        return parameter;
    };

    // Target level runs from -28 dB to 0 dB, default -12 dB; minimum gain from -12 to -1.5 dB,
    // default -6 dB; maximum gain from +1.5 to +12 dB, default +6 dB. The defaults already meet
    // the clamp: -12 - 6 = -18 dB is above -34 dB and -12 + 6 = -6 dB is below +6 dB.
    targetLevel = add (riderGainParameter ("targetLevel", "Target Level", powerOfTen (-1.4f), 1.0f, powerOfTen (-0.6f), gainToDecibelText1Decimal));
    minGain = add (riderGainParameter ("minGain", "Minimum Gain", powerOfTen (-0.6f), powerOfTen (-0.075f), powerOfTen (-0.3f), gainToDecibelText1Decimal));
    maxGain = add (riderGainParameter ("maxGain", "Maximum Gain", powerOfTen (0.075f), powerOfTen (0.6f), powerOfTen (0.3f), gainToDecibelText1Decimal));
    speed = add (percentParameter ("speed", "Speed").release());
    sensitivity = add (percentParameter ("sensitivity", "Sensitivity").release());
    // Output gain runs from silence to +12 dB and starts at unity.
    outputGain = add (riderGainParameter ("outputGain", "Output Gain", 0.0f, powerOfTen (0.6f), 1.0f, gainValueToText));

    // A gain the rule moves gets what its listener here would do.
    gainRangeRule = std::make_unique<ParameterRuleGuard> (juce::Array<juce::AudioParameterFloat*> { targetLevel, minGain, maxGain },
                                                          [this] (int index)
                                                          { parameterValueChanged (index, getParameters()[index]->getValue()); });
}

void OmbrelAudioProcessor::buildGraph()
{
    // The processing lock keeps audio out while nodes are added, and the message manager lock
    // keeps the message thread out.
    const juce::ScopedLock sl (processLock);
    const juce::MessageManagerLock mml;

    graph.setName ("graph");

    inputMeter = new tqfx::VolumeMeter();
    graph.addProcessor (inputMeter);
    inputMeter->setName ("inputMeter");

    rider = new tqfx::Rider();
    graph.addProcessor (rider);
    rider->setName ("rider");

    outputGainNode = new tqfx::Gain (0.0f, powerOfTen (1.2f), 1.0f);
    graph.addProcessor (outputGainNode);
    outputGainNode->setName ("outputGain");

    graph.connect (graph.audioInputNode->nodeID, inputMeter->nodeID);
    graph.connect (inputMeter->nodeID, rider->nodeID);
    graph.connect (rider->nodeID, outputGainNode->nodeID);
    graph.connect (outputGainNode->nodeID, graph.audioOutputNode->nodeID);

    // Sensitivity drives the rider's gate threshold, and speed drives the rider's speed.
    sensitivityParamMapper = new tqfx::ParamMapper (sensitivity, { { rider, rider->gateThreshold, 0 } }, false);
    graph.addProcessor (sensitivityParamMapper);
    sensitivityParamMapper->setName ("sensitivityParamMapper");

    speedParamMapper = new tqfx::ParamMapper (speed, { { rider, rider->speed, 0 } }, false);
    graph.addProcessor (speedParamMapper);
    speedParamMapper->setName ("speedParamMapper");

    graph.setTag ("Global");

    applyBackgroundPreset ("Ombrel", {});

    // Runs once per parameter now that the nodes exist; the value passed is ignored here, so each
    // node takes its parameter's current value, and the gain range is clamped unless a state is
    // being loaded.
    for (int i = 0; i < getParameters().size(); ++i)
        parameterValueChanged (i, -1.0f);
}

void OmbrelAudioProcessor::parameterValueChanged (int parameterIndex, float)
{
    // Tested before the rider check, so the bypass follows the switch even before the graph is
    // built.
    if (parameterIndex == globalEnable->getParameterIndex())
        *graph.bypass = static_cast<juce::AudioProcessorParameter*> (globalEnable)->getValue() < 0.5f;

    // Before buildGraph there are no nodes to copy values into.
    if (rider == nullptr)
        return;

    // Not clamped on the thread loading a state, which clamps once at the end, nor for the
    // parameter the rule is announcing, which was moved by the clamp itself.
    const bool keepGainRange = stateReplacingThread.load() != juce::Thread::getCurrentThreadId() && ! gainRangeRule->isAnnouncing (parameterIndex);

    if (parameterIndex == targetLevel->getParameterIndex())
    {
        // A clamp moves minimum or maximum gain, and the rule's callback copies the moved value
        // into the rider through this method.
        if (keepGainRange)
            clampGainRange();
        *rider->targetLevel = targetLevel->get();
    }
    else if (parameterIndex == minGain->getParameterIndex())
    {
        if (keepGainRange)
            clampGainRange();
        *rider->minGain = minGain->get();
    }
    else if (parameterIndex == maxGain->getParameterIndex())
    {
        if (keepGainRange)
            clampGainRange();
        *rider->maxGain = maxGain->get();
    }
    else if (parameterIndex == outputGain->getParameterIndex())
    {
        *outputGainNode->gain = outputGain->get();
    }
}

std::unique_ptr<juce::XmlElement> OmbrelAudioProcessor::copyStateAsXml()
{
    // The state tree learns of a gain the rule moved from the gain's listeners.
    gainRangeRule->announceMoves();
    // The rule announces first so the state tree holds the moved gains before it is copied.
    return QeloAudioProcessor::copyStateAsXml();
}

void OmbrelAudioProcessor::replaceStateFromXml (const juce::XmlElement& xml)
{
    // The state's gains arrive before its target level (and in any order from elsewhere): the
    // range is kept once, for the state as a whole.
    stateReplacingThread = juce::Thread::getCurrentThreadId();
    // Without the hold, a state's minimum of -12 dB loaded while the old target is -28 dB gives
    // -40 dB, below -34 dB: the minimum is moved to -6 dB, and the target of -6 dB that arrives
    // next no longer needs it.
    QeloAudioProcessor::replaceStateFromXml (xml);
    stateReplacingThread = nullptr;

    clampGainRange();
}

void OmbrelAudioProcessor::clampGainRange()
{
    // Every test works in decibels of target plus bound.
    const auto t = juce::Decibels::gainToDecibels (targetLevel->get());
    const auto lo = juce::Decibels::gainToDecibels (minGain->get());
    const auto hi = juce::Decibels::gainToDecibels (maxGain->get());

    // A bound moves only inside its own range and only when that changes it, so the call that
    // moving it makes back into here ends there, whatever the values (a NaN included).
    if (lo + t < -34.01f)
        moveInsideRange (*gainRangeRule, *minGain, juce::Decibels::decibelsToGain (-34.0f - t));

    // Example: a target of 0 dB and a maximum of +12 dB give 12 > 6.01, so the maximum moves to 6
    // - 0 = +6 dB. Below, a target of -28 dB and a minimum of -12 dB give -40 dB, and the minimum
    // moves to -34 + 28 = -6 dB.
    if (hi + t > 6.01f)
        moveInsideRange (*gainRangeRule, *maxGain, juce::Decibels::decibelsToGain (6.0f - t));
}
