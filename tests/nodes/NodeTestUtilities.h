#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <initializer_list>
#include <thread>
#include <utility>

namespace nodetest
{
inline void setPlain (juce::RangedAudioParameter& parameter, float value)
{
    parameter.setValueNotifyingHost (parameter.convertTo0to1 (value));
}

/** A "Processor" element as presets and saved state carry it: parameter ids with display texts. */
inline juce::XmlElement makeStateElement (const juce::String& name,
                                          std::initializer_list<std::pair<const char*, const char*>> values)
{
    juce::XmlElement element ("Processor");
    element.setAttribute ("name", name);

    for (const auto& [id, value] : values)
    {
        auto* child = element.createNewChildElement ("Parameter");
        child->setAttribute ("id", id);
        child->setAttribute ("value", value);
    }

    return element;
}

/** Runs numSamples of a stereo signal through a node in blocks; the generator gives the sample
    for (channel, index from the start of this call). Returns the processed signal. */
inline juce::AudioBuffer<float> runBlocks (juce::AudioProcessor& node, int numSamples, int blockSize,
                                           const std::function<float (int, int)>& generator)
{
    juce::AudioBuffer<float> output (2, numSamples);
    juce::AudioBuffer<float> block (2, blockSize);
    juce::MidiBuffer midi;

    for (int start = 0; start < numSamples; start += blockSize)
    {
        const auto n = std::min (blockSize, numSamples - start);
        block.setSize (2, n, false, false, true);

        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < n; ++i)
                block.setSample (ch, i, generator (ch, start + i));

        node.processBlock (block, midi);

        for (int ch = 0; ch < 2; ++ch)
            output.copyFrom (ch, start, block, ch, 0, n);
    }

    return output;
}

/** Runs hold on another thread, which calls its argument while it holds what a view holds (a
    lock, a walk of the history), and makes a call on this thread meanwhile. The holder lets go
    once the call has returned, or gives up after 10 s so that a call that waits for it cannot hang
    the test. True when the call returned while the holder still held on: it did not wait. */
inline bool callReturnsWhileHeld (const std::function<void (const std::function<void()>&)>& hold,
                                  const std::function<void()>& call)
{
    std::atomic<bool> held { false };
    std::atomic<bool> callReturned { false };
    std::atomic<bool> gaveUp { false };
    std::thread holder ([&]
                        { hold ([&]
                                {
                                    held = true;
                                    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds (10);
                                    while (! callReturned)
                                    {
                                        if (std::chrono::steady_clock::now() > limit)
                                        {
                                            gaveUp = true;
                                            return;
                                        }
                                        std::this_thread::yield();
                                    } }); });

    while (! held)
        std::this_thread::yield();

    call();
    callReturned = true;
    holder.join();
    return ! gaveUp;
}
} // namespace nodetest
