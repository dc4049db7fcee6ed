/*
 * Group parameters are moved at once by set(), which flags their slot. Their listeners hear of it
 * later, on the message thread, through announceMoves, which the timer runs every intervalMs.
 */
#include "ParameterRuleGuard.h"

namespace
{
// The guard and parameter whose listeners the calling thread is telling, if any.
thread_local const ParameterRuleGuard* announcingGuard = nullptr;
// Per thread, so an announcement on the message thread never makes isAnnouncing true on another
// thread.
thread_local int announcingIndex = -1;
} // namespace

ParameterRuleGuard::ParameterRuleGuard (const juce::Array<juce::AudioParameterFloat*>& group, ChangeHandler handler)
    : numSlots (group.size())
    , slots (new Slot[(size_t) juce::jmax (1, group.size())])
    , handleChange (std::move (handler))
{
    for (int i = 0; i < numSlots; ++i)
    {
        jassert (group[i] != nullptr);
        slots[(size_t) i].parameter = group[i];
    }

    startTimer (intervalMs);
}

ParameterRuleGuard::~ParameterRuleGuard()
{
    stopTimer();
}

ParameterRuleGuard::Slot* ParameterRuleGuard::findSlot (const juce::AudioProcessorParameter& parameter) const
{
    for (int i = 0; i < numSlots; ++i)
        if (slots[(size_t) i].parameter == &parameter)
            return &slots[(size_t) i];

    return nullptr;
}

void ParameterRuleGuard::set (juce::AudioParameterFloat& parameter, float plainValue)
{
    auto* slot = findSlot (parameter);
    jassert (slot != nullptr);

    // An unchanged value returns early, so the change handler does not run.
    if (slot == nullptr || parameter.get() == plainValue)
        return;

    // The value alone: no listener, no lock.
    static_cast<juce::AudioProcessorParameter&> (parameter).setValue (parameter.convertTo0to1 (plainValue));
    // Flagged after the value is stored, so a timer tick that sees the flag reads the new value.
    slot->moved.store (true);

    handleChange (parameter.getParameterIndex());
}

bool ParameterRuleGuard::isAnnouncing (int parameterIndex) const
{
    return announcingGuard == this && announcingIndex == parameterIndex;
}

void ParameterRuleGuard::announceMoves()
{
    // Off the message thread the flags stay set for the next timer tick.
    if (! juce::MessageManager::existsAndIsCurrentThread())
        return;

    for (int i = 0; i < numSlots; ++i)
    {
        auto& slot = slots[(size_t) i];
        // The flag is read and cleared in one step; a set() that lands after this flags the slot
        // again for the next pass.
        if (! slot.moved.exchange (false))
            continue;

        auto& parameter = static_cast<juce::AudioProcessorParameter&> (*slot.parameter);
        // Saved and restored so that a listener which starts another announcement leaves the outer
        // one's state intact.
        const auto previousGuard = announcingGuard;
        const auto previousIndex = announcingIndex;
        announcingGuard = this;
        announcingIndex = parameter.getParameterIndex();
        parameter.sendValueChangedMessageToListeners (parameter.getValue());
        announcingGuard = previousGuard;
        announcingIndex = previousIndex;
    }
}

void ParameterRuleGuard::timerCallback()
{
    announceMoves();
}
