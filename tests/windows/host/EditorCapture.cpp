/*
 * Opens the editor in an EditorWindow, serves it two seconds so it paints, then reads its pixels
 * into rgb, width and height; any failure copies the window's error.
 */
#include "EditorCapture.h"

#include "EditorWindow.h"

bool EditorCapture::capture (Steinberg::Vst::IEditController& controller)
{
    EditorWindow window;
    if (! window.open (controller))
    {
        error = window.getError();
        return false;
    }

    window.serve (std::chrono::milliseconds (2000)); // lets it paint
    if (! window.readPixels (rgb, width, height))
    {
        error = window.getError();
        return false;
    }
    return true;
}
