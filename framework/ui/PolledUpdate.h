#pragma once

#include <juce_events/juce_events.h>

#include <atomic>
#include <functional>

/** A callback that runs on the message thread after any thread has asked for it. Asking is one
    atomic store, so a host's audio thread, where automation arrives, may ask without allocating,
    locking or posting a message; a message-thread timer shared by all of them runs the callbacks
    that were asked for, once per tick however often they were asked. Created and destroyed on the
    message thread; a destroyed one is never called. */
class PolledUpdate
{
public:
    explicit PolledUpdate (std::function<void()> callback);
    ~PolledUpdate();

    /** Any thread. */
    void request() noexcept { pending.store (true, std::memory_order_release); }
    bool isPending() const noexcept { return pending.load (std::memory_order_acquire); }

    /** Runs the callback now if it was asked for (message thread). */
    void runIfPending();

    /** Any thread: on the message thread runs the callback at once, elsewhere asks for it. */
    void runHereOrRequest() noexcept;

    static constexpr int intervalMilliseconds = 16;

    class Poller;

private:
    std::function<void()> callback;
    std::atomic<bool> pending { false };
    Poller* poller = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PolledUpdate)
};
