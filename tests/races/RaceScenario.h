#pragma once

#include "TestHelpers.h"

#include <presets/PresetManager.h>
#include <processor/KnownFolders.h>
#include <processor/QeloAudioProcessor.h>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace qelo::test
{
/** Thirty seconds of audio through an initialised processor while, as in a busy session, a host
    thread restores and saves states, another thread moves parameters, the audio thread applies
    automation before its blocks (as JUCE's VST3 wrapper does), and the message thread loads
    presets and runs the processor's timers. ThreadSanitizer watches.

    nodeParameters are hidden parameters of the graph's nodes that no host parameter reaches
    (presets set them); the moving thread moves them too. */
inline void runBusySession (QeloAudioProcessor& processor,
                            const juce::Array<juce::AudioProcessorParameter*>& nodeParameters = {})
{
    constexpr double sampleRate = 48000.0;
    constexpr int blockSize = 128;
    constexpr int numBlocks = (int) (30.0 * sampleRate) / blockSize;

    TemporaryDirectory folders;
    const KnownFolders::ScopedOverride redirect (folders.dir.getChildFile ("user"), folders.dir.getChildFile ("common"));
    auto& presets = processor.getPresetManager();
    presets.rescanPresets();

    const auto& parameters = processor.getParameters();
    juce::Random setUp (11);
    const auto randomise = [&]
    {
        for (auto* parameter : parameters)
            parameter->setValueNotifyingHost (setUp.nextFloat());
    };

    // A few states and presets, each with every parameter somewhere else.
    std::vector<juce::MemoryBlock> states (3);
    for (auto& state : states)
    {
        randomise();
        processor.getStateInformation (state);
    }

    juce::Array<int> presetIds;
    for (int i = 0; i < 3; ++i)
    {
        randomise();
        presets.savePreset ("Busy " + juce::String (i));
        presetIds.add (presets.getCurrentPreset().id);
    }
    presetIds.add (PresetManager::builtInId);

    processor.setPlayConfigDetails (2, 2, sampleRate, blockSize);
    processor.prepareToPlay (sampleRate, blockSize);

    std::atomic<bool> audioDone { false };

    std::thread audio ([&]
                       {
                           juce::AudioBuffer<float> buffer (2, blockSize);
                           juce::MidiBuffer midi;
                           juce::Random random (1);
                           for (int block = 0; block < numBlocks; ++block)
                           {
                               parameters[random.nextInt (parameters.size())]->setValueNotifyingHost (random.nextFloat());
                               for (int ch = 0; ch < 2; ++ch)
                                   for (int i = 0; i < blockSize; ++i)
                                       buffer.setSample (ch, i, 0.2f * (random.nextFloat() * 2.0f - 1.0f));
                               processor.processBlock (buffer, midi);
                           }
                           audioDone = true; });

    std::thread host ([&]
                      {
                          juce::MemoryBlock saved;
                          for (int i = 0; ! audioDone; ++i)
                          {
                              const auto& state = states[(size_t) i % states.size()];
                              processor.setStateInformation (state.getData(), (int) state.getSize());
                              processor.getStateInformation (saved);
                              if (i % 8 == 0)
                                  processor.reset();
                          } });

    std::thread mover ([&]
                       {
                           juce::Random random (2);
                           while (! audioDone)
                           {
                               parameters[random.nextInt (parameters.size())]->setValueNotifyingHost (random.nextFloat());
                               if (! nodeParameters.isEmpty())
                                   nodeParameters[random.nextInt (nodeParameters.size())]->setValueNotifyingHost (random.nextFloat());
                           } });

    // The message thread: preset loads from the editor, and every timer of the processor.
    juce::Random random (3);
    while (! audioDone)
    {
        pumpMessages (5);
        try
        {
            presets.loadPreset (presetIds[random.nextInt (presetIds.size())]);
        }
        catch (const PresetException& e)
        {
            ADD_FAILURE() << e.what();
        }
    }

    audio.join();
    host.join();
    mover.join();
    pumpMessages (50);
    processor.releaseResources();
}
} // namespace qelo::test
