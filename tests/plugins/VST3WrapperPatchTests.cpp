// The VST3 plug-in wrapper's buffer mapper, as the plug-ins compile it: from the patched copy of
// juce_audio_processors in the build tree. Built without optimisation, as a debug build of the
// wrapper would be: an optimising compiler may drop the copied mapping's allocation by itself,
// others do not.

#include "TestHelpers.h"

#include <juce_audio_processors/juce_audio_processors.h>

#define JUCE_VST3HEADERS_INCLUDE_HEADERS_ONLY 1
#include <juce_audio_processors/format_types/juce_VST3Headers.h>

// In the wrapper's order: the cache before the common part that uses it.
#include <juce_audio_processors/utilities/juce_FlagCache.h>

#include <juce_audio_processors/format_types/juce_VST3Common.h>

#include <gtest/gtest.h>

TEST (Vst3Wrapper, MapsTheHostsBuffersOnEveryBlockWithoutAllocating)
{
    constexpr int blockSize = 128;
    juce::ClientBufferMapperData<float> mapper;
    mapper.prepare (2, blockSize);
    const std::vector<juce::DynamicChannelMapping> stereo { juce::DynamicChannelMapping { juce::AudioChannelSet::stereo() } };

    juce::AudioBuffer<float> input (2, blockSize), output (2, blockSize);
    input.clear();
    float* inputChannels[] = { input.getWritePointer (0), input.getWritePointer (1) };
    float* outputChannels[] = { output.getWritePointer (0), output.getWritePointer (1) };
    Steinberg::Vst::AudioBusBuffers inputBus {}, outputBus {};
    inputBus.numChannels = 2;
    inputBus.channelBuffers32 = inputChannels;
    outputBus.numChannels = 2;
    outputBus.channelBuffers32 = outputChannels;

    Steinberg::Vst::ProcessData data {};
    data.symbolicSampleSize = Steinberg::Vst::kSample32;
    data.numSamples = blockSize;
    data.numInputs = 1;
    data.inputs = &inputBus;
    data.numOutputs = 1;
    data.outputs = &outputBus;

    const qelo::test::AllocationCounter allocations;
    for (int block = 0; block < 10; ++block)
    {
        const juce::ClientRemappedBuffer<float> mapped { mapper, &stereo, &stereo, data };
        ASSERT_EQ (mapped.buffer.getNumChannels(), 2);
    }
    EXPECT_EQ (allocations.count(), 0);
}
