#include "TestHelpers.h"

#include <rider/OmbrelAudioProcessor.h>

#include <gtest/gtest.h>

#include <cmath>

TEST (OmbrelThreads, TargetAndGainRangeMovedOnThreadsWhileAudioRunsNeitherDeadlockNorBreakTheRule)
{
    // The target level and both ends of the gain range moved on threads of their own: each change
    // may push the minimum or maximum gain through the gain-range rule, under the parameters' own
    // listener locks.
    OmbrelAudioProcessor processor;
    processor.initialise();
    processor.setPlayConfigDetails (2, 2, 48000.0, 128);
    processor.prepareToPlay (48000.0, 128);

    juce::Random targetMoves (1), minimumMoves (2), maximumMoves (3), noise (4);
    juce::AudioBuffer<float> buffer (2, 128);
    juce::MidiBuffer midi;
    bool outputFinite = true;

    qelo::test::runOnThreads ({ [&]
                                { processor.targetLevel->setValueNotifyingHost (targetMoves.nextFloat()); },
                                [&]
                                { processor.minGain->setValueNotifyingHost (minimumMoves.nextFloat()); },
                                [&]
                                { processor.maxGain->setValueNotifyingHost (maximumMoves.nextFloat()); },
                                [&]
                                {
                                    for (int ch = 0; ch < 2; ++ch)
                                        for (int i = 0; i < 128; ++i)
                                            buffer.setSample (ch, i, 0.2f * (noise.nextFloat() * 2.0f - 1.0f));
                                    processor.processBlock (buffer, midi);
                                    outputFinite = outputFinite && qelo::test::allFiniteAndNormal (buffer);
                                } },
                              30.0);

    // What the rule left to the message thread is done at its next turns.
    const auto ruleHolds = [&]
    {
        const auto target = juce::Decibels::gainToDecibels (processor.targetLevel->get());
        return target + juce::Decibels::gainToDecibels (processor.minGain->get()) >= -34.02f && target + juce::Decibels::gainToDecibels (processor.maxGain->get()) <= 6.02f;
    };
    EXPECT_TRUE (qelo::test::pumpUntil (ruleHolds));
    EXPECT_TRUE (outputFinite);
}
