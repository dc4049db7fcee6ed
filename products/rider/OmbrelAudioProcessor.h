#pragma once

#include <processor/ParameterRuleGuard.h>
#include <processor/QeloAudioProcessor.h>

namespace tqfx
{
class VolumeMeter;
class Rider;
class Gain;
class ParamMapper;
} // namespace tqfx

/** The level rider: six user parameters driving an input meter, the level-riding node and an
    output gain, with the minimum and maximum gains kept inside the reachable output range. */
class OmbrelAudioProcessor : public QeloAudioProcessor
{
public:
    OmbrelAudioProcessor();
    ~OmbrelAudioProcessor() override;

    const juce::String getName() const override;
    juce::AudioProcessorEditor* createEditor() override;

    void createParameters (juce::AudioProcessorValueTreeState::ParameterLayout& layout) override;
    void buildGraph() override;

    /** The state, with every gain the gain-range rule moved in it. */
    std::unique_ptr<juce::XmlElement> copyStateAsXml() override;

    /** Replaces the state with the gain range rule held back until the whole state is in: the
        gains would otherwise be measured against the target level the state is replacing. */
    void replaceStateFromXml (const juce::XmlElement& xml) override;

    void parameterValueChanged (int parameterIndex, float newValue) override;

    /** Keeps target + minimum gain at -34 dB or more and target + maximum gain at +6 dB or less.
        Safe on any thread: the gains are moved through ParameterRuleGuard. */
    void clampGainRange();

    juce::AudioParameterFloat* targetLevel = nullptr;
    juce::AudioParameterFloat* minGain = nullptr;
    juce::AudioParameterFloat* maxGain = nullptr;
    juce::AudioParameterFloat* speed = nullptr;
    juce::AudioParameterFloat* sensitivity = nullptr;
    juce::AudioParameterFloat* outputGain = nullptr;

    tqfx::VolumeMeter* inputMeter = nullptr;
    tqfx::Rider* rider = nullptr;
    tqfx::Gain* outputGainNode = nullptr;
    tqfx::ParamMapper* speedParamMapper = nullptr;
    tqfx::ParamMapper* sensitivityParamMapper = nullptr;

private:
    // The thread inside replaceStateFromXml, while one is.
    std::atomic<juce::Thread::ThreadID> stateReplacingThread { nullptr };
    std::unique_ptr<ParameterRuleGuard> gainRangeRule;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OmbrelAudioProcessor)
};

/** Decibel text with one decimal: 10^-0.6 gives -12.0, 1 gives 0.0, 0 gives -inf. */
juce::String gainToDecibelText1Decimal (float gain, int maximumStringLength);
