/*
 * Processor with input and output trim parameters, a mode choice, and four graph nodes (two gains
 * and two meters). Once the graph exists, trim changes go straight into the gain nodes, and a mode
 * change applies the values of that mode's background preset. Values are applied at once, but the
 * preset's flags are applied only on the message thread. Off that thread, the mode index is left
 * in modeFlagsPending for the timer to apply.
 */
#include "IndividualAudioProcessor.h"

#include "ValueTexts.h"

#include <tqfx/Gain.h>
#include <tqfx/VolumeMeter.h>

#include <cmath>

namespace
{
const float trimMaximum = std::pow (10.0f, 0.6f); // +12 dB
// The gain nodes allow a wider range than the trim parameters feed them.
const float nodeMaximum = std::pow (10.0f, 1.2f); // +24 dB
} // namespace

IndividualAudioProcessor::~IndividualAudioProcessor()
{
    // Released in the derived destructor, before the QeloAudioProcessor destructor runs.
    modes.clear();
    modeParameterFilter = nullptr;
}

void IndividualAudioProcessor::createParameters (juce::AudioProcessorValueTreeState::ParameterLayout& layout)
{
    // The raw pointer is kept for later reads, while the layout takes ownership.
    inputGainParameter = tqfx::createGainParameter ({ "input_gain", 1 }, "Input Gain", 0.0f, trimMaximum, 1.0f, gainValueToText);
    layout.add (std::unique_ptr<juce::AudioParameterFloat> (inputGainParameter));

    outputGainParameter = tqfx::createGainParameter ({ "output_gain", 1 }, "Output Gain", 0.0f, trimMaximum, 1.0f, gainValueToText);
    layout.add (std::unique_ptr<juce::AudioParameterFloat> (outputGainParameter));

    // Labels follow the order of getModes, so a choice index is also an index into modes and,
    // later, into modeTables.
    modes = getModes();

    juce::StringArray labels;
    for (const auto& mode : modes)
        labels.add (mode.label);

    auto mode = std::make_unique<juce::AudioParameterChoice> (juce::ParameterID { "mode", 1 }, "Mode", labels, 0);
    modeParameter = mode.get();
    layout.add (std::move (mode));
}

void IndividualAudioProcessor::buildGraph()
{
    const juce::ScopedLock sl (processLock);
    const juce::MessageManagerLock mml;

    graph.setName ("graph");

    inputGainNode = new tqfx::Gain (0.0f, nodeMaximum, 1.0f);
    graph.addProcessor (inputGainNode);
    inputGainNode->setName ("inputGain");

    inputMeterNode = new tqfx::VolumeMeter();
    graph.addProcessor (inputMeterNode);
    inputMeterNode->setName ("inputMeter");

    outputGainNode = new tqfx::Gain (0.0f, nodeMaximum, 1.0f);
    graph.addProcessor (outputGainNode);
    outputGainNode->setName ("outputGain");

    outputMeterNode = new tqfx::VolumeMeter();
    graph.addProcessor (outputMeterNode);
    outputMeterNode->setName ("outputMeter");
}

void IndividualAudioProcessor::parameterValueChanged (int parameterIndex, float newValue)
{
    QeloAudioProcessor::parameterValueChanged (parameterIndex, newValue);

    // Before buildGraph the nodes do not exist, so a change goes only to the base class; this also
    // skips any mode change.
    if (inputGainNode == nullptr)
        return;

    if (parameterIndex == inputGainParameter->getParameterIndex())
        *inputGainNode->gain = inputGainParameter->get();
    else if (parameterIndex == outputGainParameter->getParameterIndex())
        *outputGainNode->gain = outputGainParameter->get();

    if (parameterIndex == modeParameter->getParameterIndex())
        setMode (modeParameter->getIndex());
}

void IndividualAudioProcessor::initialise()
{
    QeloAudioProcessor::initialise();

    // Built in a local vector and moved in at the end, so modeTables stays empty until every table
    // exists, and setMode keeps using applyBackgroundPreset until then. A mode with no preset
    // name, or whose preset is not found, gets an empty table at its index.
    std::vector<PresetValueTable> tables;
    for (const auto& mode : modes)
    {
        const auto found = backgroundPresets.find (mode.presetName);
        tables.push_back (mode.presetName.isEmpty() || found == backgroundPresets.end()
                              ? PresetValueTable()
                              : PresetValueTable (graph, *found->second));
    }

    modeTables = std::move (tables);
}

void IndividualAudioProcessor::setMode (int modeIndex)
{
    if (! juce::isPositiveAndBelow (modeIndex, modes.size()))
        return;

    const auto& presetName = modes.getReference (modeIndex).presetName;
    if (presetName.isEmpty())
        return;

    // While the graph is being built (initialise pushes every parameter once), the document itself.
    if (modeTables.empty())
    {
        applyBackgroundPreset (presetName, modeParameterFilter);
        return;
    }

    const auto& table = modeTables[(size_t) modeIndex];
    table.applyValues (modeParameterFilter);

    // Values are applied on any thread. Flags are applied directly only on the message thread;
    // otherwise the index is parked for timerCallback, and a later mode change replaces a parked
    // one.
    if (juce::MessageManager::existsAndIsCurrentThread())
    {
        // Clears any parked index so the timer does not apply an older mode's flags after these.
        modeFlagsPending.store (-1);
        table.applyFlags (modeParameterFilter);
    }
    else
    {
        modeFlagsPending.store (modeIndex);
    }
}

void IndividualAudioProcessor::timerCallback()
{
    QeloAudioProcessor::timerCallback();

    // exchange takes and clears the parked index in one step. A value of -1, or an index past the
    // tables, applies nothing.
    if (const auto pending = modeFlagsPending.exchange (-1); juce::isPositiveAndBelow (pending, (int) modeTables.size()))
        modeTables[(size_t) pending].applyFlags (modeParameterFilter);
}
