/*
 * Keeps the size a plug-in view asks for and applies it to the view at once; queries for the frame
 * or the base interface return the frame, and off Windows the run loop query returns the host's
 * loop.
 */
#include "PlugFrame.h"

using namespace Steinberg;

tresult PLUGIN_API PlugFrame::resizeView (IPlugView* view, ViewRect* newSize)
{
    if (view == nullptr || newSize == nullptr)
        return kInvalidArgument;
    width = newSize->getWidth();
    height = newSize->getHeight();
    view->onSize (newSize);
    return kResultOk;
}

tresult PLUGIN_API PlugFrame::queryInterface (const TUID iid, void** obj)
{
    if (FUnknownPrivate::iidEqual (iid, IPlugFrame::iid) || FUnknownPrivate::iidEqual (iid, FUnknown::iid))
    {
        *obj = static_cast<IPlugFrame*> (this);
        return kResultOk;
    }
#ifndef _WIN32
    if (FUnknownPrivate::iidEqual (iid, Linux::IRunLoop::iid))
    {
        *obj = static_cast<Linux::IRunLoop*> (&loop);
        return kResultOk;
    }
#endif
    *obj = nullptr;
    return kNoInterface;
}
