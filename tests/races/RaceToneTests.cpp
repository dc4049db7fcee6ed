#include "RaceScenario.h"

#include <tone/QeloToneAudioProcessor.h>
#include <tqfx/Compressor.h>

TEST (Races, QeloToneInABusySession)
{
    QeloToneAudioProcessor processor;
    processor.initialise();

    // The exciter compressors' make-up gains, which only presets set.
    qelo::test::runBusySession (processor, { processor.exciterCompressorC->gain, processor.exciterCompressorD->gain,
                                             processor.exciterCompressorE->gain });
}
