#include "RaceScenario.h"

#include <tone/QeloToneAudioProcessor.h>

TEST (Races, QeloToneInABusySession)
{
    QeloToneAudioProcessor processor;
    processor.initialise();
    qelo::test::runBusySession (processor);
}
