#pragma once

#include "CrossfadingIIRCascade.h"
#include "Processor.h"

#include <atomic>

namespace tqfx
{
/** One equaliser band or filter on two channels. Every parameter change designs new
    coefficients with JUCE's IIR designs and crossfades to them; "bypass" fades between the
    filtered and the dry signal over 50 ms (after a further 50 ms with delayedBypass). A change
    message is sent after every new design; designs made off the message thread are announced
    by a message-thread timer, so that the audio thread posts nothing.

    The audio thread owns the cascade and the fades and takes no lock: a parameter listener or a
    reset, on whatever thread, only marks what changed, and the audio thread designs and starts
    the change at the start of its next block (host automation, which comes on the audio thread
    before the block, so takes effect in that block). The magnitude response is designed afresh
    from the parameters on the reader's thread. */
class IIRFilter : public Processor,
                  public juce::AudioProcessorParameter::Listener,
                  public juce::ChangeBroadcaster,
                  private juce::Timer
{
public:
    enum Type
    {
        peak = 0,
        lowPass,
        highPass,
        lowPassButterworth,
        highPassButterworth,
        lowShelf,
        highShelf
    };

    using CoefficientSet = IIRCoefficientSet;

    /** Bits of getParameterMask. */
    enum ParameterBits
    {
        cutoffBit = 1,
        slopeBit = 2,
        qBit = 4,
        gainBit = 8
    };

    /** Designs use at most this proportion of the sample rate as their cutoff. */
    static constexpr float maxCutoffProportion = 0.495f;

    static juce::String getTypeText (Type type);

    /** Which of cutoff, slope, q and gain a type uses (unknown types use those of peak). */
    static int getParameterMask (Type type);

    IIRFilter (Type type, bool hasDisplayParameter);
    explicit IIRFilter (const juce::Array<Type>& allowedTypes);
    ~IIRFilter() override;

    //==============================================================================
    void prepareToPlay (double sampleRate, int maximumBlockSize) override;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using Processor::processBlock;
    void reset() override;

    void parameterValueChanged (int parameterIndex, float newValue) override;
    void parameterGestureChanged (int, bool) override {}

    /** The magnitude at each frequency of the design the parameters give now (the newest set's,
        once the audio thread has taken the change). Any thread but the audio thread; never
        waits for it. */
    void getMagnitudeResponse (const juce::Array<double>& frequencies, juce::Array<double>& magnitudes);

    /** The cascade; read it only on the audio thread, or while no audio runs. */
    const CrossfadingIIRCascade& getCascade() const noexcept { return cascade; }

    //==============================================================================
    juce::AudioParameterBool* bypass = nullptr;
    juce::AudioParameterBool* display = nullptr;
    juce::AudioParameterChoice* type = nullptr;
    juce::AudioParameterFloat* cutoff = nullptr;
    juce::AudioParameterFloat* slope = nullptr;
    juce::AudioParameterFloat* q = nullptr;
    juce::AudioParameterFloat* gain = nullptr;
    juce::AudioParameterFloat* crossFadeTime = nullptr;

    /** When set, switching the bypass on holds the filtered signal for 50 ms before fading. */
    bool delayedBypass = false;

private:
    /** What a listener hands to the audio thread (bits of pendingChanges). */
    enum ChangeBits
    {
        designChange = 1,
        bypassChange = 2,
        crossFadeChange = 4,
        resetChange = 8
    };

    void createParameters (bool withDisplayParameter);
    void makeDesign (CoefficientSet::Design& design, double rate) const;
    void updateCoefficients();
    void applyChanges (int changes);
    void applyBypassChange();
    void announceDesign();
    void timerCallback() override;
    Type getCurrentType() const;
    void setBypassFadeToState();

    double sampleRate = 44100.0;                  // the audio side's
    std::atomic<double> preparedRate { 44100.0 }; // the same, for the magnitude response's readers
    std::atomic<int> pendingChanges { 0 };
    bool hasDisplayParameter;
    juce::Array<Type> allowedTypes;
    CrossfadingIIRCascade cascade;
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> bypassFade { 0.0f };
    int bypassDelaySamples = 0;
    juce::AudioBuffer<float> dry;
    std::atomic<bool> designToAnnounce { false };

    // The readers' own set for the magnitude response, and its lock (readers only).
    juce::CriticalSection responseLock;
    CoefficientSet responseSet;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (IIRFilter)
};

//==============================================================================
/** Whole hertz up to 999 Hz, then kilohertz with one decimal and a "k" ("3.0k"). */
juce::String frequencyToText (float value, int maximumStringLength);

/** The leading number, times 1000 when the text holds a "k" or "K". */
float textToFrequency (const juce::String& text);

/** A logarithmic frequency parameter in Hz with the texts above. */
juce::AudioParameterFloat* createFrequencyParameter (const juce::ParameterID& id, const juce::String& name,
                                                     float minHz, float maxHz, float defaultHz);
} // namespace tqfx
