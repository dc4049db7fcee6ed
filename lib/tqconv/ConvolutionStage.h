#pragma once

#include "AlignedFloatBuffer.h"
#include "FFTEngine_pffft.h"
#include "ImpulseResponse.h"
#include "InputRing.h"
#include "InputSpectra.h"

namespace tqconv
{
/** What the convolution engine's audio thread runs on for one partition size N = 2^k: the
    responses' partitions as they stood when the size was set, the spectra of the recent input
    windows, and the output of the output partition in play. The audio thread owns the stage it runs
    on; the engine prepares another one for a new size and hands it over.

    Output partition p (times pN to pN + N - 1) is the sum over i of X(p - i) H(i): X(q) the
    spectrum of input window q, H(i) partition i of a response (H(0) the head). A stage can make
    that sum alone from its input history; the engine's jobs normally make the tail part. */
class ConvolutionStage
{
public:
    static constexpr int numChannels = 2;

    struct Response
    {
        ImpulseResponse* source = nullptr;
        const ImpulseResponse::Block* head = nullptr;
        const ImpulseResponse::BlockSet* tail = nullptr; // null when the head covers the response
        int tailCount = 0;
        juce::int64 firstInput = 0; // the input before this time is silence to the response
        int index = 0;              // in responses
    };

    /** The first input window of partitions of n samples that lies wholly at or after firstInput:
        every window when firstInput is 0 (before time 0 all is silence anyway). The one or two
        windows before it hold input from both sides of firstInput. */
    static juce::int64 firstWholeWindow (juce::int64 firstInput, int n)
    {
        // Window q covers the input from (q - 1) N to (q + 1) N.
        return firstInput <= 0 ? std::numeric_limits<juce::int64>::min() / 2 : (firstInput + n - 1) / n + 1;
    }

    /** How many of the tail partitions of a response (tailCount of them, from firstInput on) meet
        whole windows in output partition p: their contributions come through output blocks. */
    static int wholeWindowContributions (juce::int64 firstInput, juce::int64 p, int n, int tailCount);

    /** The contributions of a response's tail to its output block of partition p: expected of them
        in all (wholeWindowContributions), unscheduled of those, the ones of windows from
        firstUnscheduled on (after scheduledUpTo), which no job adds. */
    struct BlockContributions
    {
        int expected = 0;
        int unscheduled = 0;
        juce::int64 firstUnscheduled = 0;
    };

    BlockContributions contributionsTo (const Response& response, juce::int64 p) const;

    /** Sizes everything for partitions of 2^k samples of the given responses (whose blocks must
        stay alive while the stage uses them), reading input from ring. Allocates. */
    void prepare (int k, const juce::Array<Response>& responses, InputRing* ring);

    bool isPrepared() const { return partitionSize > 0; }

    /** The window of input partition p, transformed from the ring when the history lacks it; for a
        response whose first input falls inside it, also the window as that response hears it. */
    const InputSpectra::Entry& makeWindow (juce::int64 p);

    /** Window q as a response hears it (the input before its first input silent), or null when it
        hears none of it or the history lacks it. */
    const InputSpectra::Entry* heardWindow (const Response& response, juce::int64 q) const;

    /** Adds X(p) H(0) of every response to acc (2N floats per channel). */
    void addHeads (juce::int64 p, float* const* acc) const;

    /** Adds the tail of output partition p of one response from the input history: all of it, or
        what the windows from fromWindow on add. */
    void addTail (juce::int64 p, const Response& response, float* const* acc,
                  juce::int64 fromWindow = std::numeric_limits<juce::int64>::min()) const;

    /** Adds the part of the tail of output partition p that comes from the windows around the
        response's first input (the output blocks hold the rest). */
    void addFirstWindowsTail (juce::int64 p, const Response& response, float* const* acc) const;

    /** Transforms acc back, scaled, and adds its valid half to the partition in play. */
    void addToPlay (float* const* acc);

    /** Makes output partition p by itself (heads and tails from the input history) into play. */
    void renderAlone (juce::int64 p);

    int sizeIndex = 0;
    int partitionSize = 0; // N; 0 while not prepared
    int fftSize = 0;       // 2N
    int tailCount = 0;     // the most tail partitions of any response
    juce::Array<Response> responses;
    InputRing* ring = nullptr;
    InputSpectra history;
    FFTEngine_pffft fft;
    AlignedFloatBuffer play[numChannels]; // N floats: the output partition in play
    AlignedFloatBuffer sums[numChannels]; // 2N floats of work

    juce::int64 scheduledUpTo = 0; // the newest input partition whose contributions are scheduled
    juce::int64 renderedUpTo = 0;  // the output partition in play

private:
    void makeFirstWindow (const Response& response, juce::int64 q);

    const fftkit::Setup* setup = nullptr;
    std::unique_ptr<InputSpectra::Entry[]> firstWindows; // two per response, by window parity
};
} // namespace tqconv
