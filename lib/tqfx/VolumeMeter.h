#pragma once

#include "Processor.h"

#include <atomic>

namespace tqfx
{
/** Measures the peak or running RMS level of its two channels with attack, hold and release
    ballistics, and gives views the level as a display proportion on a linear, decibel or custom
    scale. Audio passes through untouched.

    The audio thread waits on nothing. Its measuring state sits under a spin lock that it only
    tries (a block that finds it taken measures nothing: the audio is not touched, and the lock is
    only held for a moment by a listener taking a parameter change); it hands the levels to views
    through atomics. The display scale is the views' own, under a lock the audio thread never
    takes. */
class VolumeMeter : public Processor,
                    public juce::AudioProcessorParameter::Listener,
                    private juce::Timer
{
public:
    /** One point of a custom scale; a scale lists at least two, ascending in both fields. */
    struct ScalePoint
    {
        float decibels;
        float proportion;
    };

    explicit VolumeMeter (const juce::Array<ScalePoint>& customScale = {});
    ~VolumeMeter() override;

    //==============================================================================
    void prepareToPlay (double sampleRate, int maximumBlockSize) override;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using Processor::processBlock;
    AudioUse getAudioUse() const noexcept override { return AudioUse::readsOnly; }
    void reset() override;

    void parameterValueChanged (int parameterIndex, float newValue) override;
    void parameterGestureChanged (int, bool) override {}

    /** The two-bar meter view, once the node views are installed; else null. */
    std::unique_ptr<juce::Component> createView() override;

    //==============================================================================
    /** The display proportion of channel 0 or 1; falls at the release rate once no block has
        arrived for 100 ms. */
    float getNormalisedLevel (int channel);

    float levelToProportion (float level) const;
    float proportionToLevel (float proportion) const;

    //==============================================================================
    juce::AudioParameterBool* show6dB = nullptr;
    juce::AudioParameterChoice* calcMode = nullptr;
    juce::AudioParameterFloat* rmsWindow = nullptr;
    juce::AudioParameterChoice* scaleMode = nullptr;
    juce::AudioParameterFloat* min = nullptr;
    juce::AudioParameterFloat* max = nullptr;
    juce::AudioParameterFloat* skew = nullptr;
    juce::AudioParameterFloat* attack = nullptr;
    juce::AudioParameterFloat* hold = nullptr;
    juce::AudioParameterFloat* release = nullptr;

    /** True while the display range is empty or reversed; views show an error instead. */
    bool isRangeInvalid() const;

    /** Guards the display state below (and the scale); views hold it while they read it. Never
        taken by the audio thread. */
    mutable juce::CriticalSection lock;

    /** The display range's state as of the last scale change seen; read isRangeInvalid() unless
        holding the lock. */
    mutable bool rangeInvalid = false;

    /** Linear levels at which the node's own view draws marker lines. */
    juce::Array<float> markerLevels;

private:
    static constexpr int numChannels = 2;
    static constexpr int refreshInterval = 1000000;
    static constexpr int maxPendingRefreshes = 8;

    /** What a listener hands to the audio side (bits of pendingChanges). */
    enum ChangeBits
    {
        calcModeChange = 1,
        rmsWindowChange = 2,
        ballisticsChange = 4,
        resetRequest = 8
    };

    void updateRange() const;
    void refreshRangeLocked() const;
    float overLevelOfScale() const;
    void requestChanges (int changes);
    void applyChanges (int changes);
    void resetLocked();
    void publishLevels() noexcept;
    float timeToCoefficient (float ms) const;
    void updateBallistics();
    void updateRmsWindow (bool force);
    template <bool stereo>
    void processPeak (const float* left, const float* right, int numSamples) noexcept;
    template <bool stereo>
    void followPeaks (const float* left, const float* right, int numSamples) noexcept;
    template <bool stereo>
    int releasePeaks (const float* left, const float* right, int numSamples) noexcept;
    void takePeaks (int channel, const float* samples, int numSamples) noexcept;
    void processRms (int channel, const float* samples, int numSamples) noexcept;
    void timerCallback() override;

    // The audio side's state, under stateLock.
    juce::SpinLock stateLock;
    std::atomic<int> pendingChanges { 0 };
    double sampleRate = 44100.0;
    int calcModeIndex = 0;
    float overLevel = 1.0f; // what an infinite sample reads as in peak mode: full scale
    std::atomic<float> scaleOverLevel { 1.0f };

    // The display side's, under lock (mutable: refreshed by const readers after a change).
    juce::Array<ScalePoint> customScale;
    mutable std::atomic<bool> rangeChanged { false };
    mutable int scaleModeIndex = 1;
    mutable juce::NormalisableRange<float> displayRange;

    // What views read of the audio side: the levels and time of the last block, and the release
    // (coefficient per sample, and the rate) for their fall once blocks stop. A view that shows
    // the fall hands its factor back (with the time it counts from) and the next block starts
    // from the level shown.
    std::atomic<float> shownLevel[2] {};
    std::atomic<juce::uint32> shownTime { 0 };
    std::atomic<float> shownRelease { 0.0f };
    std::atomic<double> shownRate { 44100.0 };
    std::atomic<juce::uint64> viewDecay { 0 }; // time << 32 | factor's bits

    float attackCoefficient = 0.0f;
    float releaseCoefficient = 0.0f;
    int holdSamples = 0;

    int holdCounter[numChannels] {};
    float level[numChannels] {};

    juce::uint32 lastProcessTime = 0;

    // RMS: a ring of squared samples per channel and their running sum. The rings are allocated
    // for the longest window when prepared; rmsWindowSamples is the part in use.
    juce::Array<double> history[numChannels];
    double runningSum[numChannels] {};
    int writeIndex[numChannels] {};
    int samplesSinceRefresh[numChannels] {};
    int rmsWindowSamples = 0;

    // Drift corrections of the running sums, written out by a message-thread timer so that the
    // audio thread does no console output (under refreshLock, which the audio thread only tries).
    juce::SpinLock refreshLock;
    double pendingRefreshErrors[maxPendingRefreshes] {};
    int numPendingRefreshes = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VolumeMeter)
};
} // namespace tqfx
