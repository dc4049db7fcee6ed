/*
 * Relays parameter changes from any thread to the message thread.
 */
#include "ParameterChangeRelay.h"

namespace ParameterTreeItems
{
ParameterChangeRelay::ParameterChangeRelay (juce::AudioProcessorParameter& parameterToWatch, std::function<void()> onChange)
    : parameter (parameterToWatch)
    , callback (std::move (onChange))
{
    // Starts the 16 ms poll of the pending flag.
    parameter.addListener (this);
    startTimer (16);
}

ParameterChangeRelay::~ParameterChangeRelay()
{
    // Returns only once no change notice is running on another thread.
    parameter.removeListener (this);
    // Stops the poll after the listener is gone, so no late flag is left to deliver.
    stopTimer();
}

void ParameterChangeRelay::parameterValueChanged (int, float)
{
    if (juce::MessageManager::existsAndIsCurrentThread())
        callback();
    else
        pending = true;
}

void ParameterChangeRelay::timerCallback()
{
    // Clearing and reading in one step keeps a change made between them for the next tick.
    if (pending.exchange (false))
        callback();
}
} // namespace ParameterTreeItems
