#include "TestHelpers.h"
#include "ToneTestSupport.h"

#include <gtest/gtest.h>

using namespace qelo::test;

TEST (ToneThreads, FilterKnobsMovedOnTwoThreadsWhileAudioRunsNeitherDeadlockNorBreakTheRule)
{
    // A host automating one filter knob while the editor or another host thread moves the other:
    // each change pushes the other knob through the keep-apart rule, under the parameters' own
    // listener locks.
    QeloToneAudioProcessor processor;
    processor.initialise();
    processor.setPlayConfigDetails (2, 2, 48000.0, 128);
    processor.prepareToPlay (48000.0, 128);

    juce::Random highPassMoves (1), lowPassMoves (2), noise (3);
    juce::AudioBuffer<float> buffer (2, 128);
    juce::MidiBuffer midi;
    bool outputFinite = true;

    // The knobs cross all the time, within ranges where the rule can always keep them apart.
    runOnThreads ({ [&]
                    { setPlain (*processor.toneHPF, 0.6f * highPassMoves.nextFloat()); },
                    [&]
                    { setPlain (*processor.toneLPF, 0.4f + 0.6f * lowPassMoves.nextFloat()); },
                    [&]
                    {
                        for (int ch = 0; ch < 2; ++ch)
                            for (int i = 0; i < 128; ++i)
                                buffer.setSample (ch, i, 0.2f * (noise.nextFloat() * 2.0f - 1.0f));
                        processor.processBlock (buffer, midi);
                        outputFinite = outputFinite && allFiniteAndNormal (buffer);
                    } },
                  30.0);

    // What the rule left to the message thread is done at its next turns.
    const auto octaves = [&]
    { return std::log2 (processor.tonePreLPF->cutoff->get()) - std::log2 (processor.tonePreHPF->cutoff->get()); };
    EXPECT_TRUE (pumpUntil ([&]
                            { return octaves() >= 0.49; }))
        << octaves();
    EXPECT_TRUE (outputFinite);
}
