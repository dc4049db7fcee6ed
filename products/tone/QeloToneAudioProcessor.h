#pragma once

#include <processor/IndividualAudioProcessor.h>
#include <processor/ParameterRuleGuard.h>

namespace tqfx
{
class Compressor;
class FFTDisplay;
class Gain;
class Graph;
class IIRFilter;
class ParamMapper;
} // namespace tqfx

/** The vocal tone processor: nine tone knobs and five modes over a hidden graph of pre filters,
    equaliser bands, a spectrum analyser and an exciter, joined by parameter mappers. Two rules tie
    the high-pass and low-pass knobs to their filters, and eqChangeBroadcaster tells the curve view
    when the equaliser may have changed. */
class QeloToneAudioProcessor : public IndividualAudioProcessor,
                               public juce::ChangeListener
{
public:
    QeloToneAudioProcessor();
    ~QeloToneAudioProcessor() override;

    const juce::String getName() const override;
    juce::AudioProcessorEditor* createEditor() override;

    void createParameters (juce::AudioProcessorValueTreeState::ParameterLayout& layout) override;
    void buildGraph() override;
    juce::Array<ModeInfo> getModes() override;

    /** The state, with every knob the filter rule moved in it. */
    std::unique_ptr<juce::XmlElement> copyStateAsXml() override;

    /** Replaces the state with the filter rule held back while its knobs arrive one at a time,
        then runs the rule once for the state as a whole: a pair the rule could have left stays as
        stored, any other is put right as if the high-pass had just moved. */
    void replaceStateFromXml (const juce::XmlElement& xml) override;

    void parameterValueChanged (int parameterIndex, float newValue) override;
    void changeListenerCallback (juce::ChangeBroadcaster* source) override;

    /** The watchdog, and the equaliser notices raised off the message thread. */
    void timerCallback() override;

    /** Keeps the high-pass cutoff at least about half an octave below the low-pass cutoff by moving
        the knob that was not moved; indices other than those of the two filter knobs do nothing.
        Safe on any thread: the other knob is moved through ParameterRuleGuard. */
    void keepFiltersApart (int parameterIndex);

    /** Bypasses and hides each pre filter while its knob sits at the open end of its range. */
    void updateFilterSwitches();

    //==============================================================================
    juce::AudioParameterFloat* toneLow = nullptr;
    juce::AudioParameterFloat* toneMid = nullptr;
    juce::AudioParameterFloat* toneHigh = nullptr;
    juce::AudioParameterFloat* toneLowFreq = nullptr;
    juce::AudioParameterFloat* toneMidFreq = nullptr;
    juce::AudioParameterFloat* toneHighFreq = nullptr;
    juce::AudioParameterFloat* toneLPF = nullptr;
    juce::AudioParameterFloat* toneHPF = nullptr;
    juce::AudioParameterFloat* toneExciterGain = nullptr;

    // Nodes, owned by the graphs they were added to.
    tqfx::IIRFilter* tonePreHPF = nullptr;
    tqfx::IIRFilter* tonePreLPF = nullptr;
    tqfx::ParamMapper* toneLPFParamMapper = nullptr;
    tqfx::ParamMapper* toneHPFParamMapper = nullptr;
    tqfx::Graph* toneGraph = nullptr;
    tqfx::IIRFilter* eqBand[6] {};
    tqfx::ParamMapper* eqParamMapper[3] {};
    tqfx::ParamMapper* eqFreqParamMapper[3] {};
    tqfx::FFTDisplay* eqFFTDisplay = nullptr;
    tqfx::Gain* exciterGain = nullptr;
    tqfx::Graph* exciterGraph = nullptr;
    tqfx::IIRFilter* exciterFilterA = nullptr;
    tqfx::IIRFilter* exciterFilterB = nullptr;
    tqfx::Compressor* exciterCompressorC = nullptr;
    tqfx::Compressor* exciterCompressorD = nullptr;
    tqfx::Compressor* exciterCompressorE = nullptr;
    tqfx::ParamMapper* exciterParamMapper = nullptr;
    tqfx::Gain* toneTrim = nullptr;

    /** Sends a change message whenever the equaliser curve may have changed. */
    juce::ChangeBroadcaster eqChangeBroadcaster;

private:
    /** Sends a change message on eqChangeBroadcaster: at once on the message thread, else from
        the next timer tick (a post into the message queue could allocate on the audio thread). */
    void notifyEqualiserChanged();

    // The thread inside replaceStateFromXml, while one is.
    std::atomic<juce::Thread::ThreadID> stateReplacingThread { nullptr };
    std::atomic<bool> equaliserChangePending { false };
    std::unique_ptr<ParameterRuleGuard> filterRule;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QeloToneAudioProcessor)
};
