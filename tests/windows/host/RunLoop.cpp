/*
 * Implements the Linux run loop a host offers a plug-in. Registrations from any thread go into a
 * handler list and a timer map, both guarded by one mutex, and run() serves them on the thread
 * that calls it. Each pass copies the watched descriptors and polls them for up to pollMs. It then
 * calls onFDIsSet for each readable descriptor that is still registered, and onTimer for each
 * timer whose interval has passed. Callbacks run with the lock released, so they may register or
 * unregister handlers; a recheck just before each call skips handlers unregistered earlier in the
 * same pass.
 */
#include "RunLoop.h"

#ifndef _WIN32
#include <algorithm>

#include <poll.h>

using namespace Steinberg;

tresult PLUGIN_API RunLoop::registerEventHandler (Linux::IEventHandler* handler, Linux::FileDescriptor fd)
{
    const std::lock_guard<std::mutex> guard (lock);
    handlers.emplace_back (handler, fd); // one handler may watch several descriptors
    return kResultOk;
}

// Drops every descriptor entry of the handler at once, since one handler may hold several entries.
tresult PLUGIN_API RunLoop::unregisterEventHandler (Linux::IEventHandler* handler)
{
    const std::lock_guard<std::mutex> guard (lock);
    handlers.erase (std::remove_if (handlers.begin(), handlers.end(), [handler] (auto& h)
                                    { return h.first == handler; }),
                    handlers.end());
    return kResultOk;
}

tresult PLUGIN_API RunLoop::registerTimer (Linux::ITimerHandler* handler, Linux::TimerInterval ms)
{
    const std::lock_guard<std::mutex> guard (lock);
    // Registering the same handler again replaces its interval and restarts its countdown, so the
    // first tick comes one interval after registration, not at once.
    timers[handler] = { std::chrono::milliseconds (ms), Clock::now() };
    return kResultOk;
}

tresult PLUGIN_API RunLoop::unregisterTimer (Linux::ITimerHandler* handler)
{
    const std::lock_guard<std::mutex> guard (lock);
    timers.erase (handler);
    return kResultOk;
}

void RunLoop::run (Clock::time_point until, int pollMs)
{
    // Matches handler and descriptor together, so a pair removed by an earlier callback in this
    // pass is not called.
    const auto stillRegistered = [this] (const std::pair<Linux::IEventHandler*, Linux::FileDescriptor>& h)
    {
        const std::lock_guard<std::mutex> guard (lock);
        return std::find (handlers.begin(), handlers.end(), h) != handlers.end();
    };

    do
    {
        std::vector<std::pair<Linux::IEventHandler*, Linux::FileDescriptor>> watched;
        {
            const std::lock_guard<std::mutex> guard (lock);
            // A copy taken under the lock lets poll and the callbacks run without it; a callback
            // that calls back into register or unregister would otherwise block on this
            // non-recursive mutex.
            watched = handlers;
        }
        std::vector<pollfd> fds;
        for (auto& [handler, fd] : watched)
            fds.push_back ({ fd, POLLIN, 0 });
        // With no handlers, poll on an empty set just sleeps for pollMs, so an idle loop does not
        // spin.
        poll (fds.data(), fds.size(), pollMs);
        for (size_t i = 0; i < fds.size(); ++i)
            if ((fds[i].revents & POLLIN) != 0 && stillRegistered (watched[i]))
                watched[i].first->onFDIsSet (fds[i].fd);

        const auto now = Clock::now();
        std::vector<Linux::ITimerHandler*> due;
        {
            const std::lock_guard<std::mutex> guard (lock);
            for (auto& [handler, timer] : timers)
                if (now - timer.second >= timer.first)
                {
                    // The timestamp is set to now rather than advanced by the interval, so a late
                    // pass delays later ticks instead of catching up: a 10 ms timer served at 13
                    // ms is next due at 23 ms.
                    timer.second = now;
                    due.push_back (handler);
                }
        }
        for (auto* handler : due)
        {
            bool registered = false;
            {
                const std::lock_guard<std::mutex> guard (lock);
                // A timer unregistered by an earlier onTimer in this pass is not fired.
                registered = timers.count (handler) != 0;
            }
            if (registered)
                handler->onTimer();
        }
    } while (Clock::now() < until);
}

// Only IRunLoop and FUnknown are answered; every other interface gives kNoInterface and a null
// object.
tresult PLUGIN_API RunLoop::queryInterface (const TUID iid, void** obj)
{
    if (FUnknownPrivate::iidEqual (iid, Linux::IRunLoop::iid) || FUnknownPrivate::iidEqual (iid, FUnknown::iid))
    {
        *obj = static_cast<Linux::IRunLoop*> (this);
        return kResultOk;
    }
    *obj = nullptr;
    return kNoInterface;
}
#endif
