#pragma once

#include "IIRCoefficientSet.h"

#include <memory>
#include <vector>

namespace tqfx
{
/** Runs a cascade of IIR sections on two channels and crossfades coefficient changes: every
    new set starts from fresh state and fades in over the older sets' output, after which the
    older sets are dropped. Not thread-safe; the owner guards it with its own lock.

    The sets come from a pool made with the cascade, so that a new design (pushDesign) never
    allocates, whichever thread it comes from. Every change gets its crossfade. Under dense
    automation many fades run at once; an older set's share of the output is the product of
    every newer fade's remaining part, which falls faster than geometrically with the number of
    newer fades. A set whose share has fallen below negligibleShare (-160 dB) ends its fade
    early, and so does the oldest when a change would need more than maxSets sets. With a change
    every 32 samples and 50 ms fades the pool is never full at rates up to 192 kHz, so the output
    differs from that of an unbounded list of sets by at most 1e-8 times the difference between
    two sets' outputs. */
class CrossfadingIIRCascade
{
public:
    using CoefficientSet = IIRCoefficientSet;

    /** The most sets that run at once (and the size of the pool). */
    static constexpr int maxSets = 128;

    /** A set whose share of the output is below this ends its fade early. */
    static constexpr float negligibleShare = 1.0e-8f;

    CrossfadingIIRCascade();
    ~CrossfadingIIRCascade() = default;

    /** Prepares the newest set for the given ProcessSpec, sizes the scratch buffers and resets. */
    void prepare (const juce::dsp::ProcessSpec& newSpec);

    /** Sets the crossfade length in seconds. */
    void setCrossFadeTime (double seconds);

    /** Starts a new set from a design, taken from the pool without allocating. Designs pushed
        before the next block replace each other, so several changes between two blocks give one
        crossfade, towards the last of them. */
    void pushDesign (const CoefficientSet::Design& design) noexcept;

    /** The same for a set made elsewhere; the cascade takes ownership. */
    void pushCoefficientSet (std::unique_ptr<CoefficientSet> newSet);

    /** Filters channels 0 and 1 of the block in place. */
    void process (const juce::dsp::ProcessContextReplacing<float>& context) noexcept;

    /** Drops every set but the newest, zeroes its state and ends all fades. */
    void reset() noexcept;

    //==============================================================================
    bool isPrepared() const noexcept { return prepared; }
    double getCrossFadeTime() const noexcept { return crossFadeSeconds; }
    float getFadeIncrement() const noexcept { return fadeIncrement; }
    int getNumSets() const noexcept { return (int) sets.size(); }

    /** The newest set (the one that is, or is fading to be, heard); null before the first push. */
    CoefficientSet* getNewestSet() const noexcept { return sets.empty() ? nullptr : sets.front(); }
    CoefficientSet* getSet (int index) const noexcept { return sets[(size_t) index]; }

    /** Progress (0 to 1) of set index fading in over everything older. */
    float getFadePosition (int index) const noexcept { return fadePositions[(size_t) index]; }

private:
    void insert (CoefficientSet* newSet) noexcept;
    void makeRoomForAFade() noexcept;
    void endNegligibleFades() noexcept;
    void release (CoefficientSet* set) noexcept;
    void retire (size_t index) noexcept;
    bool isPooled (const CoefficientSet* set) const noexcept;
    void freeRetiredSets();

    bool prepared = false;
    juce::dsp::ProcessSpec spec { 44100.0, 0, 2 };
    double crossFadeSeconds = 0.01;
    float fadeIncrement = 0.0f;

    std::vector<CoefficientSet*> sets; // newest first
    std::vector<float> fadePositions;  // one per set but the oldest
    bool processedSinceChange = false;

    juce::AudioBuffer<float> inputCopy, setOutput;

    std::unique_ptr<CoefficientSet[]> pool; // maxSets sets side by side
    std::vector<CoefficientSet*> spareSets;

    // Sets handed in from outside. Once dropped they are parked and freed on the next outside
    // push or prepare, off the audio thread.
    std::vector<std::unique_ptr<CoefficientSet>> adoptedSets;
    std::vector<CoefficientSet*> retiredSets;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CrossfadingIIRCascade)
};
} // namespace tqfx
