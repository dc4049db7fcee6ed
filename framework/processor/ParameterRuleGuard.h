#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <functional>
#include <memory>

/** Moves parameters for a rule that ties a group of host parameters together (a change of one
    moves another), on any thread, without deadlocking, and makes sure the host hears what moved.

    JUCE calls a parameter's listeners under that parameter's own lock. A rule that assigns B
    while a change of A is being handled takes B's lock while holding A's; a second thread
    handling a change of B at the same moment holds B's lock and wants A's: a deadlock. So the
    rule never assigns a group parameter through JUCE: set() stores the value and runs the
    product's own handling of that change at once, on the calling thread, and the parameter's
    listeners (the host, the state tree, the preset manager, editors) are told afterwards, from
    the message thread, holding no other parameter's lock. Hosts also ignore changes made inside
    their own parameter callback (JUCE's VST3 wrapper drops them), which this announcement, made
    after that callback is over, gets around.

    While an announcement runs, isAnnouncing() tells the processor's listener that nothing
    moved, so that its rule does not run again. */
class ParameterRuleGuard : private juce::Timer
{
public:
    /** What the processor does when a group parameter changes (its listener's work for that
        index), called by set() for the parameter it moved. */
    using ChangeHandler = std::function<void (int parameterIndex)>;

    ParameterRuleGuard (const juce::Array<juce::AudioParameterFloat*>& group, ChangeHandler handleChange);
    ~ParameterRuleGuard() override;

    /** Assigns a plain value to a group parameter (nothing happens when the value is the same),
        then runs the change handler for it; its listeners are told later. */
    void set (juce::AudioParameterFloat& parameter, float plainValue);

    /** True on the calling thread while the guard tells the listeners of that parameter. */
    bool isAnnouncing (int parameterIndex) const;

    /** Tells the listeners of every parameter set() moved and they have not heard of yet; for
        callers on the message thread outside any parameter callback (the timer, a state save).
        Elsewhere it tells no one and leaves the moves to the timer: JUCE's VST3 wrapper keeps a
        change told off the message thread for the host and hands it over with a later audio
        block, after whatever came in between (a restore), and the host then sets that old value
        back into the plug-in. A state save off the message thread takes the moved values from
        the parameters themselves (QeloAudioProcessor::copyStateAsXml). */
    void announceMoves();

    static constexpr int intervalMs = 20;

private:
    struct Slot
    {
        juce::AudioParameterFloat* parameter = nullptr;
        std::atomic<bool> moved { false };
    };

    void timerCallback() override;
    Slot* findSlot (const juce::AudioProcessorParameter& parameter) const;

    int numSlots = 0;
    std::unique_ptr<Slot[]> slots;
    ChangeHandler handleChange;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ParameterRuleGuard)
};
