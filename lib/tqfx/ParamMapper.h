#pragma once

#include "Processor.h"

#include <atomic>
#include <limits>

namespace tqfx
{
/** Maps one source parameter onto parameters of other nodes, each through its own curve
    (minimum, maximum, skew and optionally floor and ceiling), after a global skew of the source.
    The curve settings are parameters of this node. Audio passes through untouched. */
class ParamMapper : public Processor,
                    public juce::AudioProcessorParameter::Listener
{
public:
    enum TargetFlags
    {
        symmetricSkew = 1,   // the target's skew bends about the middle of its min-max range
        floorAndCeiling = 2, // adds "floor" and "ceil" and clamps the result between them
        directMapping = 4    // min + (max - min) * t^(1/skew), min and max taken as they are
    };

    struct Target
    {
        Processor* processor = nullptr;
        juce::RangedAudioParameter* parameter = nullptr;
        int flags = 0;
    };

    struct Mapping
    {
        Processor* processor = nullptr;
        juce::RangedAudioParameter* parameter = nullptr;
        int flags = 0;
        juce::AudioParameterFloat* min = nullptr;
        juce::AudioParameterFloat* max = nullptr;
        juce::AudioParameterFloat* floor = nullptr;
        juce::AudioParameterFloat* ceil = nullptr;
        juce::AudioParameterFloat* skew = nullptr;
    };

    /** The target nodes must already carry their final names: the curve parameters' ids and
        names are made from them. The targets take their mapped values at once. */
    ParamMapper (juce::RangedAudioParameter* source, juce::Array<Target> targets, bool symmetricGlobalSkew);
    ~ParamMapper() override;

    /** Maps the source's current value onto every target (nothing while "enable" is off). */
    void update();

    /** The normalised target value for a plain source value. */
    float mapTarget (float plainSourceValue, const Mapping& mapping) const;

    /** mapTarget for the mapping of that target parameter; 0 for a parameter that is no target. */
    float mapValue (float plainSourceValue, juce::RangedAudioParameter* target) const;

    /** The plain source value that maps onto a plain target value (floor and ceiling are not
        undone); 0 for a parameter that is no target. */
    float inverseMapValue (float plainTargetValue, juce::RangedAudioParameter* target) const;

    /** The prefix of the ids of a target's curve parameters: node name, "/", parameter id, "/",
        with the node name shortened from its end so that the prefix has at most 26 characters. */
    static juce::String makeIdPrefix (const juce::String& processorName, const juce::String& parameterID);

    //==============================================================================
    void prepareToPlay (double, int) override {}
    void reset() override {}
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
    using Processor::processBlock;
    AudioUse getAudioUse() const noexcept override { return AudioUse::none; }

    void parameterValueChanged (int parameterIndex, float newValue) override;
    void parameterGestureChanged (int, bool) override {}

    //==============================================================================
    juce::AudioParameterBool* enable = nullptr;
    juce::AudioParameterFloat* globalSkew = nullptr;
    juce::RangedAudioParameter* source = nullptr;
    juce::Array<Mapping> mappings;
    bool symmetricGlobalSkew = false;

private:
    /** Hears the source. A notice that leaves the source at the value last mapped maps nothing
        again: every mapping pushes its targets anew (a filter then crossfades), and listeners can
        be told of one value twice (a rule that moved the source tells them later, on the message
        thread), which would make the sound depend on when that happens. */
    struct SourceListener : public juce::AudioProcessorParameter::Listener
    {
        explicit SourceListener (ParamMapper& mapperToUse)
            : mapper (mapperToUse)
        {
        }

        void parameterValueChanged (int, float) override;
        void parameterGestureChanged (int, bool) override {}

        ParamMapper& mapper;
    };

    const Mapping* findMapping (const juce::RangedAudioParameter* target) const;
    void mapSourceValue();

    SourceListener sourceListener { *this };
    std::atomic<float> mappedSourceValue { std::numeric_limits<float>::quiet_NaN() }; // normalised
    std::atomic<bool> updateRequested { false };
    std::atomic<bool> updating { false };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ParamMapper)
};
} // namespace tqfx
