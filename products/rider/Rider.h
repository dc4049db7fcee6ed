#pragma once

#include <tqfx/Processor.h>

#include <atomic>
#include <limits>
#include <memory>

namespace tqfx
{
/** Rides the gain of a stereo signal towards a target level: a peak follower measures the input,
    the gain that brings it to the target is kept within a minimum and maximum and smoothed, and
    below a gate threshold the gain takes a fixed action instead. Level and gain are recorded at
    fixed sample intervals into a history ring for the rider's display.

    The audio thread waits on nothing. The follower and the gain are its own; the history ring is
    written under a spin lock that the audio thread only tries: a history reset on another thread
    holds it, and a block meanwhile records nothing (the history starts afresh anyway). Readers
    take no lock the audio thread needs: every slot carries a version, and a read that overlaps a
    write of its slot reads it again, so no reader sees a half-written entry. */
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

        /** The history was cleared or its displayed length changed. Called with the history's
            lock held, possibly on the audio thread: note the change and hand the work on. */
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

    /** Visits the history newest first until an empty slot, a full circle, a slot written again
        since the walk began, or the visitor returning false. The visitor takes a const
        HistoryEntry& and returns bool. Never holds up the audio thread. */
    template <typename Visitor>
    void forEachHistoryEntry (Visitor&& visitor) const
    {
        const juce::ScopedLock sl (storageLock);
        const auto size = historySize.load (std::memory_order_acquire);
        auto index = writeIndex.load (std::memory_order_acquire);
        juce::int64 previousTime = std::numeric_limits<juce::int64>::max();

        for (int visited = 0; visited < size; ++visited)
        {
            const auto entry = readSlot (index);

            if (entry.time < 0 || entry.time >= previousTime || ! visitor (entry))
                return;

            previousTime = entry.time;
            index = index == 0 ? size - 1 : index - 1;
        }
    }

    /** Empties the ring and restarts the sample count; on the audio thread this happens at once
        unless another thread is resetting the history at that moment. */
    void resetHistory();

    //==============================================================================
    // Reads for the display, from any thread.
    int getWriteIndex() const;
    int getHistorySize() const;
    HistoryEntry getHistoryEntry (int index) const;
    /** The entry at the write index: the newest snapshot (time -1 while there is none). */
    HistoryEntry getNewestHistoryEntry() const;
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

    /** One slot of the ring. A writer makes the version odd, writes, and makes it even again. */
    struct Slot
    {
        std::atomic<juce::uint32> version { 0 };
        std::atomic<juce::int64> time { -1 };
        std::atomic<float> level { 0.0f };
        std::atomic<float> gain { 0.0f };

        void write (const HistoryEntry& entry) noexcept;
        HistoryEntry read() const noexcept;
    };

    template <bool stereo, bool record>
    void process (float* left, float* right, int numSamples) noexcept;

    /** Resets the history; the caller holds historyLock. */
    void resetHistoryLocked();
    void callListeners();
    HistoryEntry readSlot (int index) const noexcept;

    // Taken by whoever writes the ring: the audio thread (trying only) and history resets.
    juce::SpinLock historyLock;
    std::atomic<bool> historyResetPending { false };
    std::atomic<bool> lengthChangePending { false };

    // Held by readers and by a prepare that replaces the ring's storage; never by the audio thread.
    mutable juce::CriticalSection storageLock;

    juce::Array<Listener*> listeners; // changed and called under historyLock
    double sampleRate = 0.0;          // 0 until prepared; an unprepared node leaves its audio untouched
    std::atomic<float> level { 0.0f };
    std::atomic<float> gain { 1.0f };

    std::unique_ptr<Slot[]> slots;
    int capacity = 0; // slots allocated: enough for the shortest interval at the prepared rate
    std::atomic<int> historySize { 0 };
    std::atomic<int> writeIndex { 0 };
    juce::int64 sampleCounter = 0;
    int intervalSamples = 256;
    HistoryEntry pendingEntry;
    CachedCoefficient followerCache, gainCache;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Rider)
};
} // namespace tqfx
