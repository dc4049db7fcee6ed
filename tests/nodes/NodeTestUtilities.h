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

/** Holds a lock on another thread, as a view reading the node does, and makes a call on this
    thread meanwhile. True when the call returned only after the holder let the lock go: it waited
    for it. (A call that takes no lock returns while the lock is still held; a slow machine can only
    make a waiting call look like one, never the other way round.) */
template <typename Lock>
bool callWaitsForLockHolder (const Lock& lock, const std::function<void()>& call, int holdMs = 60)
{
    std::atomic<bool> held { false };
    std::atomic<bool> released { false };
    std::thread holder ([&]
                        {
                            const juce::GenericScopedLock<Lock> sl (lock);
                            held = true;
                            std::this_thread::sleep_for (std::chrono::milliseconds (holdMs));
                            released = true; });

    while (! held)
        std::this_thread::yield();

    call();
    const bool waited = released;
    holder.join();
    return waited;
}
} // namespace nodetest
