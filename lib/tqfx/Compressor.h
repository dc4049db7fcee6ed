#pragma once

#include "Processor.h"

#include <atomic>

namespace tqfx
{
/** A stereo feed-forward compressor: a peak follower per channel (instant rise, set fall time)
    drives a soft-knee gain computer whose gain is smoothed with attack and release times and
    multiplied by a make-up gain. A reset may come on any thread: the audio thread takes it at the
    start of its next block. */
class Compressor : public Processor,
                   public juce::AudioProcessorParameter::Listener
{
public:
    /** The level detector and gain computer of one channel. */
    struct Detector
    {
        /** The per-sample coefficient that halves a difference in the given time; 0 at or
            below 0.001 ms. */
        float coefficientForTime (float milliseconds) const;

        /** The target gain for a linear envelope level. */
        float computeGain (float level) const;

        double sampleRate = 44100.0;
        float envelope = 0.0f;
        float gainState = 1.0f;
        float attackCoefficient = 0.0f;
        float releaseCoefficient = 0.0f;
        float peakReleaseCoefficient = 0.0f;
        float thresholdGain = 1.0f;
        float inverseThresholdGain = 1.0f;
        float ratioValue = 1.0f;
        float inverseRatio = 1.0f;
        float thresholdDb = 0.0f;
        float kneeDb = 0.0f;
        float kneeLowerGain = 1.0f;
        float kneeUpperGain = 1.0f;
    };

    /** The argument is not used. */
    explicit Compressor (int unused = 0);
    ~Compressor() override;

    void prepareToPlay (double sampleRate, int maximumBlockSize) override;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using Processor::processBlock;
    void reset() override;

    void parameterValueChanged (int parameterIndex, float newValue) override;
    void parameterGestureChanged (int, bool) override {}

    /** The transfer-curve view, once the node views are installed; else null. */
    std::unique_ptr<juce::Component> createView() override;

    /** The detector of channel 0 or 1; its settings are those of the last block. */
    const Detector& getDetector (int channel) const noexcept { return detectors[channel]; }

    juce::AudioParameterFloat* attack = nullptr;
    juce::AudioParameterFloat* release = nullptr;
    juce::AudioParameterFloat* peakFollowerRelease = nullptr;
    juce::AudioParameterFloat* threshold = nullptr;
    juce::AudioParameterFloat* ratio = nullptr;
    juce::AudioParameterFloat* knee = nullptr;
    juce::AudioParameterFloat* gain = nullptr;

private:
    float getMakeupGain() const;
    void resetState (float makeup);
    void updateDetectors();

    void processStereo (float* left, float* right, int numSamples) noexcept;
    template <bool guarded>
    void processStereo (float* left, float* right, int numSamples) noexcept;

    /** What the detectors' settings were worked out from. */
    struct DetectorSettings
    {
        float attackMs, releaseMs, peakReleaseMs, thresholdDb, ratio, kneeDb;
        double sampleRate;

        bool operator== (const DetectorSettings& other) const noexcept
        {
            return attackMs == other.attackMs && releaseMs == other.releaseMs && peakReleaseMs == other.peakReleaseMs && thresholdDb == other.thresholdDb && ratio == other.ratio && kneeDb == other.kneeDb && sampleRate == other.sampleRate;
        }
    };

    double sampleRate = 44100.0;
    juce::SmoothedValue<float> makeupGain;         // the audio side's
    std::atomic<bool> makeupGainChanged { false }; // set by the listener, taken by the next block
    std::atomic<bool> resetPending { false };      // set by reset, taken by the next block
    std::atomic<float> makeupAtReset { 1.0f };     // what a reset starts from; a change after it still ramps
    Detector detectors[2];
    DetectorSettings detectorSettings { -1.0f, -1.0f, -1.0f, 1.0f, 0.0f, -1.0f, 0.0 }; // matches no real settings
    float log2InverseThreshold = 0.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Compressor)
};
} // namespace tqfx
