#pragma once

#include <pluginterfaces/gui/iplugview.h>

#include <chrono>
#include <map>
#include <mutex>
#include <utility>
#include <vector>

/** The host's frame around a plug-in view: resizes are accepted as asked; on Linux it is also the
    run loop through which the plug-in's event handlers and timers are served, on the thread that
    calls run(). A plug-in may register and unregister from any thread. */
class PlugFrame : public Steinberg::IPlugFrame
#ifndef _WIN32
    ,
                  public Steinberg::Linux::IRunLoop
#endif
{
public:
    using Clock = std::chrono::steady_clock;

    Steinberg::tresult PLUGIN_API resizeView (Steinberg::IPlugView* view, Steinberg::ViewRect* newSize) override;

#ifndef _WIN32
    Steinberg::tresult PLUGIN_API registerEventHandler (Steinberg::Linux::IEventHandler* handler, Steinberg::Linux::FileDescriptor fd) override;
    Steinberg::tresult PLUGIN_API unregisterEventHandler (Steinberg::Linux::IEventHandler* handler) override;
    Steinberg::tresult PLUGIN_API registerTimer (Steinberg::Linux::ITimerHandler* handler, Steinberg::Linux::TimerInterval ms) override;
    Steinberg::tresult PLUGIN_API unregisterTimer (Steinberg::Linux::ITimerHandler* handler) override;

    /** Serves handlers and timers until the deadline; waits at most pollMs for a descriptor at a time. */
    void run (Clock::time_point until, int pollMs = 5);
#endif

    Steinberg::tresult PLUGIN_API queryInterface (const Steinberg::TUID iid, void** obj) override;
    Steinberg::uint32 PLUGIN_API addRef() override { return 1; }
    Steinberg::uint32 PLUGIN_API release() override { return 1; }

    int width = 0, height = 0;

private:
#ifndef _WIN32
    std::mutex lock;
    std::vector<std::pair<Steinberg::Linux::IEventHandler*, Steinberg::Linux::FileDescriptor>> handlers;
    std::map<Steinberg::Linux::ITimerHandler*, std::pair<std::chrono::milliseconds, Clock::time_point>> timers;
#endif
};
