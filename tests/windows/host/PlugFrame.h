#pragma once

#include <pluginterfaces/gui/iplugview.h>

#ifndef _WIN32
#include "RunLoop.h"
#endif

/** The host's frame around a plug-in view: resizes are accepted as asked (the last size is kept);
    on Linux it hands out the host's run loop. */
class PlugFrame : public Steinberg::IPlugFrame
{
public:
#ifndef _WIN32
    explicit PlugFrame (RunLoop& loopToHandOut)
        : loop (loopToHandOut)
    {
    }
#endif

    Steinberg::tresult PLUGIN_API resizeView (Steinberg::IPlugView* view, Steinberg::ViewRect* newSize) override;

    Steinberg::tresult PLUGIN_API queryInterface (const Steinberg::TUID iid, void** obj) override;
    Steinberg::uint32 PLUGIN_API addRef() override { return 1; }
    Steinberg::uint32 PLUGIN_API release() override { return 1; }

    int width = 0, height = 0;

private:
#ifndef _WIN32
    RunLoop& loop;
#endif
};
