#pragma once

#ifndef _WIN32
#include <pluginterfaces/gui/iplugview.h>

#include <chrono>
#include <map>
#include <mutex>
#include <utility>
#include <vector>

/** A Linux host's run loop: the plug-in registers its event handlers and timers with it (from any
    thread), and they are served on the thread that calls run(). */
class RunLoop : public Steinberg::Linux::IRunLoop
{
public:
    using Clock = std::chrono::steady_clock;

    Steinberg::tresult PLUGIN_API registerEventHandler (Steinberg::Linux::IEventHandler* handler, Steinberg::Linux::FileDescriptor fd) override;
    Steinberg::tresult PLUGIN_API unregisterEventHandler (Steinberg::Linux::IEventHandler* handler) override;
    Steinberg::tresult PLUGIN_API registerTimer (Steinberg::Linux::ITimerHandler* handler, Steinberg::Linux::TimerInterval ms) override;
    Steinberg::tresult PLUGIN_API unregisterTimer (Steinberg::Linux::ITimerHandler* handler) override;

    /** Serves handlers and timers until the deadline (one pass at least); waits at most pollMs for
        a descriptor at a time. */
    void run (Clock::time_point until, int pollMs = 5);

    Steinberg::tresult PLUGIN_API queryInterface (const Steinberg::TUID iid, void** obj) override;
    Steinberg::uint32 PLUGIN_API addRef() override { return 1; }
    Steinberg::uint32 PLUGIN_API release() override { return 1; }

private:
    std::mutex lock;
    std::vector<std::pair<Steinberg::Linux::IEventHandler*, Steinberg::Linux::FileDescriptor>> handlers;
    std::map<Steinberg::Linux::ITimerHandler*, std::pair<std::chrono::milliseconds, Clock::time_point>> timers;
};
#endif
