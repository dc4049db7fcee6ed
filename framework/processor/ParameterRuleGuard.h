#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <functional>
#include <memory>

/** Lets a rule that ties a group of host parameters together (a change of one moves another) run
    on any thread without deadlocking, and makes sure the host hears what the rule moved.

    JUCE calls a parameter's listeners under that parameter's own lock, so a rule that moves B
    while a change of A is being handled holds A's lock and takes B's; a second thread handling a
    change of B at the same moment holds B's lock and wants A's. So the processor's listener marks
    a group parameter while it handles a change of it (ScopedChange), and set() moves a group
    parameter only when no other thread is marked on it; otherwise the rule is left to the
    message thread, which runs it again shortly after, holding no parameter lock. Each side marks
    before it checks, so two threads can never both go ahead into each other's lock.

    Hosts ignore changes made inside their own parameter callback (JUCE's VST3 wrapper drops
    them), so every parameter set() moved is announced again from the message thread once that
    callback is over; while an announcement runs, isAnnouncing() tells the listener that nothing
    moved. */
class ParameterRuleGuard : private juce::Timer
{
public:
    /** Runs the rule again for the index of the parameter whose change it could not finish. */
    using Rule = std::function<void (int parameterIndex)>;

    ParameterRuleGuard (const juce::Array<juce::AudioParameterFloat*>& group, Rule rule);
    ~ParameterRuleGuard() override;

    /** Marks a group parameter as being changed by the calling thread while it exists; other
        indices are ignored. Put one at the top of the processor's parameter listener. */
    class ScopedChange
    {
    public:
        ScopedChange (ParameterRuleGuard& guard, int parameterIndex);
        ~ScopedChange();

    private:
        std::atomic<juce::Thread::ThreadID>* changingThread = nullptr;
        juce::Thread::ThreadID previous = nullptr;

        JUCE_DECLARE_NON_COPYABLE (ScopedChange)
    };

    /** Assigns a plain value to a group parameter for the rule (as the parameter's own assignment
        does: nothing happens when the value is the same). When another thread's change of that
        parameter is being handled, nothing is set, the rule is run again later from the message
        thread for movedIndex (for the parameter itself when it is -1), and the result is false. */
    bool set (juce::AudioParameterFloat& parameter, float plainValue, int movedIndex = -1);

    /** True on the message thread while the guard announces that parameter to the host. */
    bool isAnnouncing (int parameterIndex) const;

    static constexpr int intervalMs = 20;

private:
    struct Slot
    {
        juce::AudioParameterFloat* parameter = nullptr;
        std::atomic<juce::Thread::ThreadID> changingThread { nullptr };
        std::atomic<bool> rerun { false };
        std::atomic<bool> announce { false };
    };

    void timerCallback() override;
    Slot* findSlot (int parameterIndex) const;

    int numSlots = 0;
    std::unique_ptr<Slot[]> slots;
    Rule rule;
    std::atomic<int> announcingIndex { -1 };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ParameterRuleGuard)
};
