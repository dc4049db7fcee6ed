/*
 * Runs the shared busy-session race scenario against an initialised OmbrelAudioProcessor.
 */
#include "RaceScenario.h"

#include <rider/OmbrelAudioProcessor.h>

TEST (Races, OmbrelInABusySession)
{
    OmbrelAudioProcessor processor;
    processor.initialise();
    qelo::test::runBusySession (processor);
}
