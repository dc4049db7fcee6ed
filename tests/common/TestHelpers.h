#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>

#include <functional>
#include <vector>

namespace juce
{
class AudioProcessor;
}

namespace qelo::test
{
/** Runs the message loop of the calling (message) thread for the given time. */
void pumpMessages (int milliseconds);

/** Pumps messages until the condition holds or the time runs out; returns the condition. */
bool pumpUntil (const std::function<bool()>& condition, int timeoutMilliseconds = 5000);

/** Amplitude of the component of a signal at a frequency, by correlation with a sine/cosine probe.
    Measures samples [start, start + length). */
double probeAmplitude (const float* samples, int start, int length, double frequency, double sampleRate);

/** Phase (radians) of the component at a frequency, relative to a sine starting at sample 0. */
double probePhase (const float* samples, int start, int length, double frequency, double sampleRate);

/** Fills a channel with a sine of the given amplitude, frequency and start phase. */
void fillSine (float* samples, int length, double amplitude, double frequency, double sampleRate, double phase = 0.0);

/** Prepares a stereo processor at 48 kHz and runs blocks of 512 frames of white noise at a peak of
    0.3 through it. */
void prepareAndPlayNoise (juce::AudioProcessor& processor, int blocks);

/** Largest absolute sample value over all channels. */
float peak (const juce::AudioBuffer<float>& buffer);

/** Largest absolute difference between neighbouring samples of a channel. */
float largestStep (const float* samples, int length);

/** True if every sample is finite and either zero or normal (no NaN, Inf or subnormal). */
bool allFiniteAndNormal (const juce::AudioBuffer<float>& buffer);

/** Calls each body over and over on a thread of its own for the given seconds while the calling
    (message) thread runs its message loop, then joins the threads. Threads that stop making
    progress for a minute have deadlocked: that is reported and the process ends at once, since
    they can neither be joined nor left behind. */
void runOnThreads (const std::vector<std::function<void()>>& bodies, double seconds);

/** A fresh temporary directory, deleted when the object goes. */
struct TemporaryDirectory
{
    TemporaryDirectory();
    ~TemporaryDirectory();
    juce::File dir;
};

/** Counts heap allocations made on the calling thread while it exists. */
class AllocationCounter
{
public:
    AllocationCounter();
    ~AllocationCounter();
    int count() const;

private:
    int start;
};
} // namespace qelo::test
