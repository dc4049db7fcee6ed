#pragma once

#include "ModeInfo.h"
#include "PresetValueTable.h"
#include "QeloAudioProcessor.h"

#include <vector>

namespace tqfx
{
class Gain;
class VolumeMeter;
} // namespace tqfx

/** The layer of single-module products: input and output trims, input and output meters, and a
    mode parameter whose modes each apply a background preset to the module's hidden nodes. */
class IndividualAudioProcessor : public QeloAudioProcessor
{
public:
    IndividualAudioProcessor() = default;
    ~IndividualAudioProcessor() override;

    /** The product's modes. */
    virtual juce::Array<ModeInfo> getModes() = 0;

    /** Applies the background preset of a mode; out-of-range indices and modes without a preset do
        nothing. After initialise it parses nothing and allocates nothing (hosts automate "mode" on
        the audio thread): the documents were worked out into value tables once. */
    virtual void setMode (int modeIndex);

    /** The base's set-up, then the mode tables over the finished graph. */
    void initialise() override;

    /** The watchdog, and the save flags of a mode chosen off the message thread. */
    void timerCallback() override;

    void createParameters (juce::AudioProcessorValueTreeState::ParameterLayout& layout) override;
    void buildGraph() override;
    void parameterValueChanged (int parameterIndex, float newValue) override;

    juce::AudioParameterFloat* inputGainParameter = nullptr;
    juce::AudioParameterFloat* outputGainParameter = nullptr;
    tqfx::Gain* inputGainNode = nullptr;
    tqfx::Gain* outputGainNode = nullptr;
    tqfx::VolumeMeter* inputMeterNode = nullptr;
    tqfx::VolumeMeter* outputMeterNode = nullptr;
    juce::AudioParameterChoice* modeParameter = nullptr;
    std::function<bool (juce::AudioProcessorParameter*)> modeParameterFilter;
    juce::Array<ModeInfo> modes;

private:
    // One table per mode, in mode order; empty until initialise has built the graph.
    std::vector<PresetValueTable> modeTables;
    // The mode whose save flags the message thread still has to set, or -1.
    std::atomic<int> modeFlagsPending { -1 };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (IndividualAudioProcessor)
};
