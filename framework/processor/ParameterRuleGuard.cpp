#include "ParameterRuleGuard.h"

ParameterRuleGuard::ParameterRuleGuard (const juce::Array<juce::AudioParameterFloat*>& group, Rule ruleToRun)
    : numSlots (group.size())
    , slots (new Slot[(size_t) juce::jmax (1, group.size())])
    , rule (std::move (ruleToRun))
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

ParameterRuleGuard::Slot* ParameterRuleGuard::findSlot (int parameterIndex) const
{
    for (int i = 0; i < numSlots; ++i)
        if (slots[(size_t) i].parameter->getParameterIndex() == parameterIndex)
            return &slots[(size_t) i];

    return nullptr;
}

//==============================================================================
ParameterRuleGuard::ScopedChange::ScopedChange (ParameterRuleGuard& guard, int parameterIndex)
{
    if (auto* slot = guard.findSlot (parameterIndex))
    {
        // Only one thread at a time handles a parameter's change (JUCE holds its lock), so the
        // previous mark is this thread's own, from an outer change of the same parameter.
        changingThread = &slot->changingThread;
        previous = changingThread->exchange (juce::Thread::getCurrentThreadId());
    }
}

ParameterRuleGuard::ScopedChange::~ScopedChange()
{
    if (changingThread != nullptr)
        changingThread->store (previous);
}

//==============================================================================
bool ParameterRuleGuard::set (juce::AudioParameterFloat& parameter, float plainValue, int movedIndex)
{
    auto* slot = findSlot (parameter.getParameterIndex());
    jassert (slot != nullptr);

    if (slot == nullptr)
        return false;

    const auto changing = slot->changingThread.load();
    if (changing != nullptr && changing != juce::Thread::getCurrentThreadId())
    {
        auto* moved = movedIndex >= 0 ? findSlot (movedIndex) : slot;
        (moved != nullptr ? moved : slot)->rerun.store (true);
        return false;
    }

    if (parameter.get() == plainValue)
        return true;

    parameter = plainValue;
    slot->announce.store (true);
    return true;
}

bool ParameterRuleGuard::isAnnouncing (int parameterIndex) const
{
    return announcingIndex.load() == parameterIndex && juce::MessageManager::existsAndIsCurrentThread();
}

void ParameterRuleGuard::timerCallback()
{
    for (int i = 0; i < numSlots; ++i)
    {
        auto& slot = slots[(size_t) i];
        if (slot.rerun.exchange (false))
            rule (slot.parameter->getParameterIndex());
    }

    for (int i = 0; i < numSlots; ++i)
    {
        auto& slot = slots[(size_t) i];
        if (! slot.announce.exchange (false))
            continue;

        // Another thread is handling a change of it: try again next time rather than wait for
        // its lock.
        if (slot.changingThread.load() != nullptr)
        {
            slot.announce.store (true);
            continue;
        }

        auto& parameter = static_cast<juce::AudioProcessorParameter&> (*slot.parameter);
        announcingIndex.store (parameter.getParameterIndex());
        parameter.sendValueChangedMessageToListeners (parameter.getValue());
        announcingIndex.store (-1);
    }
}
