#pragma once

#include "Processor.h"

#include <tqconv/AlignedFloatBuffer.h>
#include <tqconv/FFTEngine_pffft.h>

#include <atomic>
#include <vector>

namespace tqfx
{
/** Passes its audio through untouched and analyses the spectrum of both channels for a display:
    windowed FFTs at a rate set by a target frame rate, bins grouped into bands at least a
    minimum number of pixels apart, each band's level smoothed with attack, hold and release per
    frame, and the bands handed out as points in pixel coordinates.

    The audio thread only tries the node's spin lock: a block that finds a view reading (or a
    setting being taken) leaves its audio out of the analysis, which is display work only. A
    parameter change is taken by whoever holds the lock next, except that one resizing the analysis
    made on the message thread is taken there at once. */
class FFTDisplay : public Processor,
                   public juce::AudioProcessorParameter::Listener
{
public:
    /** One display band. */
    struct Band
    {
        int firstBin = 0;
        int lastBin = 0;
        float frequency = 0.0f; // Hz
        float x = 0.0f;         // pixels from the left; -1 below the display's range, the width above it
        float level = 0.0f;     // smoothed linear magnitude
        int holdCounter = 0;    // frames
    };

    FFTDisplay();
    ~FFTDisplay() override;

    void prepareToPlay (double sampleRate, int maximumBlockSize) override;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using Processor::processBlock;
    AudioUse getAudioUse() const noexcept override { return AudioUse::readsOnly; }
    void reset() override;

    void parameterValueChanged (int parameterIndex, float newValue) override;
    void parameterGestureChanged (int, bool) override {}

    //==============================================================================
    /** Sets the map from Hz to 0..1 of the display width and the display's size; rebuilds the bands. */
    void setDisplayArea (const juce::NormalisableRange<float>& frequencyToX, juce::Rectangle<float> area);

    /** One point per band, y growing downwards from the top; empty while the amplitude range is invalid. */
    juce::Array<juce::Point<float>> getSpectrumPoints();

    /** The number of analysis frames since construction. */
    juce::uint64 getFrameCounter();

    /** A copy of the bands. */
    juce::Array<Band> getBands();

    //==============================================================================
    juce::AudioParameterChoice* fftSize = nullptr;
    juce::AudioParameterChoice* windowingMethod = nullptr;
    juce::AudioParameterFloat* windowingBeta = nullptr;
    juce::AudioParameterFloat* ampMin = nullptr;
    juce::AudioParameterFloat* ampMax = nullptr;
    juce::AudioParameterFloat* ampSkew = nullptr;
    juce::AudioParameterFloat* attack = nullptr;
    juce::AudioParameterFloat* hold = nullptr;
    juce::AudioParameterFloat* release = nullptr;
    juce::AudioParameterChoice* targetFPS = nullptr;
    juce::AudioParameterFloat* minPixelsPerBand = nullptr;
    juce::AudioParameterFloat* curveFactorX = nullptr;
    juce::AudioParameterFloat* curveFactorY = nullptr;

private:
    enum ChangeBits
    {
        resetRequest = 1,
        ballisticsChange = 2,
        amplitudeRangeChange = 4
    };

    void requestChanges (int changes);
    void applyPendingChanges();
    void resetLocked();
    void updateBallistics();
    void updateAmplitudeRange();
    void buildBands();
    float frequencyToPixel (float frequency) const;
    float timeToCoefficient (float milliseconds) const;
    void analyse();

    /** Bin magnitudes up to lastBin from a spectrum in the FFT kit's internal order; DC and
        Nyquist signed, as they are. */
    static void magnitudesOf (const float* spectrum, float* magnitudes, int half, int lastBin) noexcept;

    juce::SpinLock lock;
    std::atomic<int> pendingChanges { 0 };
    double sampleRate = 44100.0;
    double frameRate = 44100.0 / 256.0;
    juce::NormalisableRange<float> frequencyToX;
    juce::NormalisableRange<float> amplitudeRange;
    juce::Rectangle<float> displayArea;
    bool amplitudeRangeInvalid = false;
    float attackCoefficient = 0.0f, releaseCoefficient = 0.0f;
    int holdFrames = 0;

    tqconv::FFTEngine_pffft fftHandle;
    int fftOrder = 8, fftLength = 256, hopSize = 256;
    tqconv::AlignedFloatBuffer fifo[2];
    int fifoPosition = 0;
    tqconv::AlignedFloatBuffer window, scratch;
    tqconv::AlignedFloatBuffer magnitudes[2];
    std::vector<Band> bands;
    juce::uint64 frameCounter = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FFTDisplay)
};
} // namespace tqfx
