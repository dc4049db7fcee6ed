/*
 * Checks tqfx::Gain's smoothing. A new target is reached by a linear ramp lasting 10 ms of
 * samples, and a change made mid-ramp restarts from the current gain. reset() jumps straight to
 * the target, unity gain leaves audio bit-exact, and processing allocates nothing. Most tests
 * drive a constant 1.0 through runConstant, so each output sample equals the gain applied to it.
 */
#include "TestHelpers.h"

#include <tqfx/Gain.h>

#include <gtest/gtest.h>

namespace
{
// Splits numSamples into views of at most blockSize samples over one buffer and refills each with
// 1.0, so the last block may be shorter (441 + 2000 in blocks of 1000 gives 1000, 1000, 441). It
// checks that every channel matches channel 0 and returns channel 0 in order.
std::vector<float> runConstant (tqfx::Gain& gain, int numSamples, int blockSize, int channels = 2)
{
    std::vector<float> out;
    // At least one sample, so the buffer is valid even for a zero block size.
    juce::AudioBuffer<float> buffer (channels, std::max (1, blockSize));
    juce::MidiBuffer midi;
    for (int done = 0; done < numSamples; done += blockSize)
    {
        const int n = std::min (blockSize, numSamples - done);
        juce::AudioBuffer<float> block (buffer.getArrayOfWritePointers(), channels, n);
        for (int ch = 0; ch < channels; ++ch)
            juce::FloatVectorOperations::fill (block.getWritePointer (ch), 1.0f, n);
        gain.processBlock (block, midi);
        for (int i = 0; i < n; ++i)
        {
            for (int ch = 1; ch < channels; ++ch)
                EXPECT_EQ (block.getSample (ch, i), block.getSample (0, i));
            out.push_back (block.getSample (0, i));
        }
    }
    return out;
}
} // namespace

TEST (GainNode, JumpRampsLinearlyOver10ms)
{
    // 10 ms is 441 samples at 44.1 kHz and 480 at 48 kHz; the block sizes include 1 and sizes that
    // do not divide the ramp.
    for (auto [rate, steps] : { std::pair { 44100.0, 441 }, std::pair { 48000.0, 480 } })
        for (int blockSize : { 1, 64, 256, 1000 })
        {
            tqfx::Gain gain (0.0f, 2.0f, 1.0f);
            gain.prepareToPlay (rate, blockSize);
            *gain.gain = 0.5f;

            const auto out = runConstant (gain, steps + 2 * blockSize, blockSize);
            for (int k = 0; k < (int) out.size(); ++k)
            {
                // Sample k takes step k + 1, so at 44.1 kHz sample 0 is 1 - 0.5/441 ≈ 0.99887 and
                // sample 440 is 0.5.
                const float expected = k < steps ? 1.0f - 0.5f * (float) (k + 1) / (float) steps : 0.5f;
                ASSERT_NEAR (out[(size_t) k], expected, 1.0e-5f) << rate << " " << blockSize << " " << k;
            }
            // The last ramp step must land on the target exactly, not merely within rounding.
            EXPECT_EQ (out[(size_t) steps - 1], 0.5f);
        }
}

TEST (GainNode, ChangeDuringRampRestartsFromCurrentGain)
{
    tqfx::Gain gain (0.0f, 2.0f, 1.0f);
    gain.prepareToPlay (44100.0, 512);
    *gain.gain = 0.0f;
    auto first = runConstant (gain, 100, 100);
    const float reached = first.back();
    // After 100 of 441 steps from 1 toward 0 the gain is 1 - 100/441 ≈ 0.7732.
    EXPECT_NEAR (reached, 1.0f - 100.0f / 441.0f, 1.0e-5f);

    *gain.gain = 2.0f;
    const auto second = runConstant (gain, 441, 441);
    // The new ramp starts from that reached value, not from 1 or 0, and again spans 441 steps.
    EXPECT_NEAR (second[0], reached + (2.0f - reached) / 441.0f, 1.0e-5f);
    EXPECT_EQ (second.back(), 2.0f);

    // Setting the value it already ramps to changes nothing.
    *gain.gain = 2.0f;
    EXPECT_EQ (runConstant (gain, 8, 8).front(), 2.0f);
}

TEST (GainNode, ResetAppliesTheValueFromTheNextSampleAndUnityLeavesBlocksUntouched)
{
    tqfx::Gain gain (0.0f, 2.0f, 1.0f);
    gain.prepareToPlay (48000.0, 64);

    juce::AudioBuffer<float> buffer (2, 64);
    juce::MidiBuffer midi;
    qelo::test::fillSine (buffer.getWritePointer (0), 64, 0.3, 1000.0, 48000.0);
    qelo::test::fillSine (buffer.getWritePointer (1), 64, 0.6, 700.0, 48000.0);
    juce::AudioBuffer<float> original (buffer);
    gain.processBlock (buffer, midi);
    // At unity the signal must come out bit-identical, not merely close.
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 64; ++i)
            ASSERT_EQ (buffer.getSample (ch, i), original.getSample (ch, i));

    *gain.gain = 0.25f;
    gain.reset();
    for (float x : runConstant (gain, 64, 64))
        ASSERT_EQ (x, 0.25f);

    *gain.gain = 0.0f;
    gain.reset();
    for (float x : runConstant (gain, 64, 64))
        ASSERT_EQ (x, 0.0f);

    // A change after a reset still ramps, from the value the reset saw.
    gain.reset();
    *gain.gain = 1.0f;
    // A 0→1 ramp at 48 kHz, so its first sample is 1/480.
    EXPECT_NEAR (runConstant (gain, 64, 64).front(), 1.0f / 480.0f, 1.0e-6f);
}

TEST (GainNode, ProcessBlockDoesNotAllocate)
{
    tqfx::Gain gain (0.0f, 2.0f, 1.0f);
    gain.prepareToPlay (48000.0, 128);
    juce::AudioBuffer<float> buffer (2, 128);
    juce::MidiBuffer midi;
    buffer.clear();

    // Counting starts here, so only the blocks are measured, including the one that starts the 0.3
    // ramp.
    qelo::test::AllocationCounter allocations;
    *gain.gain = 0.3f;
    for (int i = 0; i < 10; ++i)
        gain.processBlock (buffer, midi);
    EXPECT_EQ (allocations.count(), 0);
}
