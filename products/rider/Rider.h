#pragma once

#include <tqfx/Processor.h>

namespace tqfx
{
/** Rides the gain of a stereo signal towards a target level: a peak follower measures the input,
    the gain that brings it to the target is kept within a minimum and maximum and smoothed, and
    below a gate threshold the gain takes a fixed action instead. Level and gain are recorded at
    fixed sample intervals into a history ring for the rider's display. All state is guarded by
    the node's own lock, which processBlock holds for each block. */
class Rider : public Processor,
              public juce::AudioProcessorParameter::Listener
{
public:
    /** One snapshot of the history ring. */
    struct HistoryEntry
    {
        juce::int64 time = -1; // sample count since the last history reset; -1 marks an empty slot
        float level = 0.0f;    // largest follower value since the previous snapshot
        float gain = 0.0f;     // gain applied to the snapshot's sample
    };

    class Listener
    {
    public:
        virtual ~Listener() = default;

        /** The history was cleared or its displayed length changed. Called with the node's lock
            held, possibly on the audio thread: note the change and hand the work on. */
        virtual void historyChanged() = 0;
    };

    Rider();
    ~Rider() override;

    //==============================================================================
    void prepareToPlay (double sampleRate, int maximumBlockSize) override;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using Processor::processBlock;
    void reset() override;

    void parameterValueChanged (int parameterIndex, float newValue) override;
    void parameterGestureChanged (int, bool) override {}

    /** The parameter tree of this node once the node views are installed, else the generic editor. */
    juce::AudioProcessorEditor* createEditor() override;

    //==============================================================================
    void addListener (Listener* listener);
    void removeListener (Listener* listener);

    /** Visits the history newest first, under the lock, until an empty slot, a full circle, or
        the visitor returning false. The visitor takes a const HistoryEntry& and returns bool. */
    template <typename Visitor>
    void forEachHistoryEntry (Visitor&& visitor) const
    {
        const juce::ScopedLock sl (lock);
        const auto size = history.size();

        for (int visited = 0, index = writeIndex; visited < size; ++visited)
        {
            const auto& entry = history.getReference (index);

            if (entry.time < 0 || ! visitor (entry))
                return;

            index = index == 0 ? size - 1 : index - 1;
        }
    }

    /** Empties the ring (sized for the longest history length) and restarts the sample count. */
    void resetHistory();

    //==============================================================================
    // Reads for the display; each takes the lock.
    const juce::CriticalSection& getLock() const noexcept { return lock; }
    int getWriteIndex() const;
    int getHistorySize() const;
    HistoryEntry getHistoryEntry (int index) const;
    float getLevel() const;
    float getGain() const;

    //==============================================================================
    juce::AudioParameterFloat* targetLevel = nullptr;
    juce::AudioParameterFloat* minGain = nullptr;
    juce::AudioParameterFloat* maxGain = nullptr;
    juce::AudioParameterFloat* gateThreshold = nullptr;
    juce::AudioParameterChoice* gateAction = nullptr;
    juce::AudioParameterFloat* pfRelease = nullptr;
    juce::AudioParameterFloat* speed = nullptr;
    juce::AudioParameterChoice* historyInterval = nullptr;
    juce::AudioParameterFloat* historyLength = nullptr;

private:
    /** A smoothing coefficient, worked out again only when its time or the rate changes. */
    struct CachedCoefficient
    {
        float ms = -1.0f;
        double sampleRate = 0.0;
        float coefficient = 0.0f;
    };

    float timeToCoefficient (float ms) const;
    float cachedCoefficient (CachedCoefficient& cache, float ms);

    template <bool stereo>
    void process (float* left, float* right, int numSamples) noexcept;

    mutable juce::CriticalSection lock;
    juce::ListenerList<Listener> listeners;
    double sampleRate = 0.0; // 0 until prepared; an unprepared node leaves its audio untouched
    float level = 0.0f;
    float gain = 1.0f;
    juce::Array<HistoryEntry> history;
    juce::int64 sampleCounter = 0;
    int writeIndex = 0;
    int intervalSamples = 256;
    HistoryEntry pendingEntry;
    CachedCoefficient followerCache, gainCache;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Rider)
};
} // namespace tqfx
