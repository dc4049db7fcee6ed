#pragma once

#include "ConvolutionJobs.h"
#include "FFTEngine_pffft.h"
#include "ImpulseResponse.h"
#include "InputRing.h"
#include "InputSpectra.h"
#include "OutputBlockPool.h"

namespace tqconv
{
/** What the convolution engine keeps for one partition size N = 2^k: the responses' partitions,
    the spectra of recent input windows, the output blocks and the tail jobs, and the audio
    thread's own buffers. Made whole off the audio thread, then handed to it.

    The output of partition p is the sum over i of X(p - i) H(i): X(q) the spectrum of input window
    q, H(i) response partition i (H(0) the head). The audio thread adds the terms i = 0 to
    nearCount itself when partition p is complete; the far terms i > nearCount are known nearCount
    + 1 partitions earlier, and those are the tail job of p that a worker does in the meantime. */
class ConvolutionLayout
{
public:
    static constexpr int numChannels = 2;

    /** The audio thread does the near partitions itself: enough that a worker has at least this
        many samples (about 43 ms at 48 kHz) between a tail job's release and its deadline. */
    static constexpr int workerSlackSamples = 2048;

    /** Partitions of 2^k samples of every response (their prepareForSize must be done), reading
        input from ring; numHelpers is the number of threads that may hold a tail job at once
        besides the audio thread. */
    ConvolutionLayout (int k, const juce::OwnedArray<ImpulseResponse>& responses, InputRing::Ptr ring, int numHelpers);

    const int sizeIndex;
    const int partitionSize; // N
    const int fftSize;       // 2N
    int tailCount = 0;       // the most tail partitions of any response
    int nearCount = 0;       // tail partitions the audio thread does itself

    bool hasTailJobs() const { return tailCount > nearCount; }

    /** Adds X(p - i) H(i) for i = 0 to nearCount to acc (one 2N array per channel). */
    void accumulateHeadAndNear (juce::int64 p, float* const* acc) const;

    /** Adds the far terms of output partition p to acc. When stopTicket is given, stops (false)
        as soon as that ticket no longer reads expectedTicket. */
    bool accumulateTail (juce::int64 p, float* const* acc, const std::atomic<juce::int64>* stopTicket = nullptr,
                         juce::int64 expectedTicket = 0) const;

    /** Worker: does a claimed tail job and hands its block on (done, or free when the audio thread
        has taken the job over meanwhile). */
    void runTailJob (const ConvolutionJobs::Claim& claim) const;

    struct Response
    {
        ImpulseResponse::Block::Ptr head;
        ImpulseResponse::BlockSet::Ptr tail;
        int tailCount = 0;
    };

    juce::Array<Response> responses; // most tail partitions first
    InputRing::Ptr ring;
    InputSpectra spectra;
    OutputBlockPool blocks;
    ConvolutionJobs jobs;
    juce::int64 filledUpTo = InputSpectra::noPartition; // the newest input window made off the audio thread

    // The audio thread's own.
    FFTEngine_pffft fft;
    AlignedFloatBuffer window, sums[numChannels], output[numChannels];

    ConvolutionLayout* nextRetired = nullptr;

private:
    void addPartition (int i, const InputSpectra::Entry& x, float* const* acc) const;

    const fftkit::Setup* setup = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ConvolutionLayout)
};
} // namespace tqconv
