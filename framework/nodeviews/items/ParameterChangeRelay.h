#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <functional>

namespace ParameterTreeItems
{
/** Listens to a parameter and calls a function on the message thread after each change: at once
    when the change is made there, else from a timer that polls a flag. A change made on the audio
    thread (automation through a mapper) so costs no allocation and no lock wait there. */
class ParameterChangeRelay : private juce::AudioProcessorParameter::Listener,
                             private juce::Timer
{
public:
    ParameterChangeRelay (juce::AudioProcessorParameter& parameterToWatch, std::function<void()> onChange);
    ~ParameterChangeRelay() override;

private:
    void parameterValueChanged (int, float) override;
    void parameterGestureChanged (int, bool) override {}
    void timerCallback() override;

    juce::AudioProcessorParameter& parameter;
    std::function<void()> callback;
    std::atomic<bool> pending { false };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ParameterChangeRelay)
};
} // namespace ParameterTreeItems
