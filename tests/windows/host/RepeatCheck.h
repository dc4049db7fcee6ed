#pragma once

#include <pluginterfaces/base/ipluginbase.h>

/** Renders the same input with every parameter the host can automate at one value, twice over:
    once while the plug-in's message thread does nothing, once while the host serves the plug-in's
    messages and timers between blocks; then the same for two instances restored from the first
    one's saved state, with the same automation. Each pair must be bit-identical. The plug-in's message thread is the host's
    own from the start (an editor of another instance stays open throughout), so nothing runs
    there unless the host serves it. Prints the checks; exit code 0 only when all passed. */
int runRepeatCheck (Steinberg::IPluginFactory& factory, const Steinberg::TUID classId, double value);
