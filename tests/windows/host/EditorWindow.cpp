/*
 * Hosts a VST3 editor view in a top-level native window, a Win32 window on Windows and an X11
 * window elsewhere, and reads back what it painted. Native keeps the view, its frame, and the
 * window handles, so callers see neither platform. open must succeed first: it creates the view,
 * sizes the window from it, and attaches it; serve then keeps events flowing so the editor can
 * paint, and readPixels copies the window's pixels. The destructor undoes open in reverse: detach,
 * drop the frame, release the view, then destroy the window.
 */
#include "EditorWindow.h"

#include "PlugFrame.h"

#include <pluginterfaces/gui/iplugview.h>

#include <algorithm>
#include <cstdio>

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#else
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#endif

using namespace Steinberg;

namespace
{
using Clock = std::chrono::steady_clock;

#ifndef _WIN32
// The host's one run loop, as a Linux host has: every editor's frame hands out this one.
RunLoop& hostRunLoop()
{
    // A function-local static: every window in the process shares this one loop, and serve is what
    // drives it.
    static RunLoop loop;
    return loop;
}
#endif

#ifndef _WIN32
// As in every host: an X error of a plug-in's request is reported, not fatal.
int reportXError (Display* display, XErrorEvent* event)
{
    // Only the first three errors are printed; returning 0 keeps Xlib from ending the process.
    static int reported = 0;
    if (++reported > 3)
        return 0;
    char text[128] = {};
    XGetErrorText (display, event->error_code, text, sizeof text);
    std::fprintf (stderr, "X error (ignored): %s, request %d\n", text, (int) event->request_code);
    return 0;
}
#endif

#ifdef _WIN32
// No message is handled here; each one gets the default processing.
LRESULT CALLBACK windowProc (HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    return DefWindowProcW (hwnd, message, wParam, lParam);
}

// Drains all queued messages, then sleeps 5 ms, until the deadline, which it may overrun by one
// sleep plus the time to dispatch.
void pumpMessages (Clock::time_point until)
{
    while (Clock::now() < until)
    {
        MSG msg;
        while (PeekMessageW (&msg, nullptr, 0, 0, PM_REMOVE))
        {
            TranslateMessage (&msg);
            DispatchMessageW (&msg);
        }
        Sleep (5);
    }
}
#endif
} // namespace

struct EditorWindow::Native
{
#ifdef _WIN32
    PlugFrame frame;
#else
    // On X11 the frame is built with the shared run loop, which it offers to the editor.
    PlugFrame frame { hostRunLoop() };
#endif
    IPlugView* view = nullptr;
    bool attached = false;
#ifdef _WIN32
    HWND window = nullptr;
#else
    Display* display = nullptr;
    ::Window window = 0;
#endif
};

EditorWindow::EditorWindow()
    : native (std::make_unique<Native>())
{
}

EditorWindow::~EditorWindow()
{
    // The view is told it was removed only if attaching succeeded, and its frame is cleared before
    // it is released.
    auto& n = *native;
    if (n.attached)
        n.view->removed();
    if (n.view != nullptr)
    {
        n.view->setFrame (nullptr);
        n.view->release();
    }
#ifdef _WIN32
    if (n.window != nullptr)
    {
        DestroyWindow (n.window);
        // Pumping for 100 ms lets the destroy messages be processed before returning.
        pumpMessages (Clock::now() + std::chrono::milliseconds (100));
    }
#else
    if (n.display != nullptr)
    {
        if (n.window != 0)
            XDestroyWindow (n.display, n.window);
        XCloseDisplay (n.display);
    }
#endif
}

bool EditorWindow::open (Vst::IEditController& controller)
{
    auto& n = *native;
    // The returned view is owned here and released in the destructor.
    n.view = controller.createView (Vst::ViewType::kEditor);
    if (n.view == nullptr)
    {
        error = "the controller made no editor view";
        return false;
    }

    ViewRect rect;
    n.view->getSize (&rect);
    const int width = rect.getWidth(), height = rect.getHeight();
    // Each side must lie from 1 to 8192 pixels before a window of that size is made.
    if (width <= 0 || height <= 0 || width > 8192 || height > 8192)
    {
        error = "the editor has no usable size (" + std::to_string (width) + " x " + std::to_string (height) + ")";
        return false;
    }
    // The frame is set before attaching, as the view may call on it while it attaches.
    n.view->setFrame (&n.frame);

#ifdef _WIN32
    if (n.view->isPlatformTypeSupported (kPlatformTypeHWND) != kResultTrue)
    {
        error = "the editor does not support HWND";
        return false;
    }

    WNDCLASSW windowClass {};
    windowClass.lpfnWndProc = windowProc;
    windowClass.hInstance = GetModuleHandleW (nullptr);
    windowClass.lpszClassName = L"QeloCheckHostEditor";
    windowClass.hCursor = LoadCursor (nullptr, IDC_ARROW);
    // The return value is not checked, so a second open in the same process goes on with the class
    // the first one registered.
    RegisterClassW (&windowClass);

    RECT outer { 0, 0, width, height };
    const DWORD style = WS_OVERLAPPED | WS_CAPTION | WS_CLIPCHILDREN;
    // Grows the rectangle by the caption and border, so the client area is exactly the editor's
    // size.
    AdjustWindowRect (&outer, style, FALSE);
    n.window = CreateWindowExW (0, windowClass.lpszClassName, L"Editor", style, 0, 0, outer.right - outer.left,
                                outer.bottom - outer.top, nullptr, nullptr, windowClass.hInstance, nullptr);
    if (n.window == nullptr)
    {
        error = "no window could be made (is there a display?)";
        return false;
    }
    ShowWindow (n.window, SW_SHOWNORMAL);

    n.attached = n.view->attached (n.window, kPlatformTypeHWND) == kResultOk;
#else
    if (n.view->isPlatformTypeSupported (kPlatformTypeX11EmbedWindowID) != kResultTrue)
    {
        error = "the editor does not support X11 embedding";
        return false;
    }

    // XInitThreads comes before XOpenDisplay, as Xlib needs for use from several threads.
    XInitThreads();
    // The handler is installed for the whole process, not just this display.
    XSetErrorHandler (reportXError);
    n.display = XOpenDisplay (nullptr);
    if (n.display == nullptr)
    {
        error = "no X display";
        return false;
    }
    const int screen = DefaultScreen (n.display);
    // Bottom right of the screen, away from where other programs' windows usually open: a
    // window that covers this one would show in a capture.
    const int x = std::max (0, DisplayWidth (n.display, screen) - width - 16);
    // On a 1920 by 1080 screen an 800 by 600 editor goes to x 1104, y 464; a screen smaller than
    // the editor clamps to 0.
    const int y = std::max (0, DisplayHeight (n.display, screen) - height - 16);
    n.window = XCreateSimpleWindow (n.display, RootWindow (n.display, screen), x, y, (unsigned) width, (unsigned) height, 0,
                                    BlackPixel (n.display, screen), BlackPixel (n.display, screen));
    XStoreName (n.display, n.window, "Editor");
    XMapWindow (n.display, n.window);
    // Syncing makes the window exist on the server before its ID is handed to the plug-in.
    XSync (n.display, False);

    // The X window ID is passed as a pointer-sized integer.
    n.attached = n.view->attached ((void*) (uintptr_t) n.window, kPlatformTypeX11EmbedWindowID) == kResultOk;
#endif
    if (! n.attached)
        error = "the editor did not attach to the window";
    return n.attached;
}

void EditorWindow::serve (std::chrono::milliseconds duration)
{
    // On X11 the run loop runs in slices of at most 50 ms with X events drained between them; the
    // do-while makes at least one pass even for a zero duration.
    const auto until = Clock::now() + duration;
#ifdef _WIN32
    pumpMessages (until);
#else
    auto& n = *native;
    do
    {
        hostRunLoop().run (std::min (until, Clock::now() + std::chrono::milliseconds (50)));
        while (n.display != nullptr && XPending (n.display) > 0)
        {
            XEvent event;
            // Events are read and dropped only to keep the queue empty; the host window reacts to
            // none.
            XNextEvent (n.display, &event);
        }
    } while (Clock::now() < until);
#endif
}

bool EditorWindow::readPixels (std::vector<std::uint8_t>& rgb, int& width, int& height)
{
    auto& n = *native;
    if (! n.attached)
    {
        error = "no editor is open";
        return false;
    }

    ViewRect rect;
    // The size is asked for again, so a resize since open is captured at the view's current size.
    n.view->getSize (&rect);
    width = rect.getWidth();
    height = rect.getHeight();

#ifdef _WIN32
    // The editor paints into its own child window; read the pixels where it shows them.
    HWND child = GetWindow (n.window, GW_CHILD);
    // With no child window the host window itself is read.
    HWND source = child != nullptr ? child : n.window;
    HDC sourceDC = GetDC (source);
    HDC memoryDC = CreateCompatibleDC (sourceDC);
    BITMAPINFO info {};
    info.bmiHeader.biSize = sizeof (BITMAPINFOHEADER);
    info.bmiHeader.biWidth = width;
    // A negative height makes a top-down bitmap, so row 0 is the top row, as the capture promises.
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    // 32 bits per pixel, stored in memory as blue, green, red, then an unused byte.
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection (memoryDC, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    auto* previous = SelectObject (memoryDC, bitmap);
    const bool ok = bitmap != nullptr && BitBlt (memoryDC, 0, 0, width, height, sourceDC, 0, 0, SRCCOPY);
    // Flushes pending GDI drawing so the copy is complete before bits is read.
    GdiFlush();
    if (ok)
    {
        rgb.resize ((size_t) width * (size_t) height * 3);
        const auto* pixels = static_cast<const std::uint8_t*> (bits);
        for (size_t i = 0; i < (size_t) width * (size_t) height; ++i)
        {
            // Swaps the stored blue-green-red order into red-green-blue and drops the fourth byte.
            rgb[i * 3 + 0] = pixels[i * 4 + 2];
            rgb[i * 3 + 1] = pixels[i * 4 + 1];
            rgb[i * 3 + 2] = pixels[i * 4 + 0];
        }
    }
    else
        error = "the window's pixels could not be read";
    // The old bitmap is selected back before the new one is deleted and the DCs are freed.
    SelectObject (memoryDC, previous);
    if (bitmap != nullptr)
        DeleteObject (bitmap);
    DeleteDC (memoryDC);
    ReleaseDC (source, sourceDC);
    return ok;
#else
    // Syncing first has the server handle every pending request before the image is read.
    XSync (n.display, False);
    XImage* image = XGetImage (n.display, n.window, 0, 0, (unsigned) width, (unsigned) height, AllPlanes, ZPixmap);
    if (image == nullptr)
    {
        error = "the window's pixels could not be read";
        return false;
    }
    // Shifts the mask down to its lowest set bit and scales that channel to 0..255: for a red mask
    // of 0xF800 the shift is 11, the mask 31, and a value of 31 becomes 255. A zero mask gives 0.
    auto channel = [] (unsigned long pixel, unsigned long mask)
    {
        int shift = 0;
        while (mask != 0 && (mask & 1) == 0)
        {
            mask >>= 1;
            ++shift;
        }
        return (std::uint8_t) (((pixel >> shift) & mask) * 255 / (mask == 0 ? 1 : mask));
    };
    rgb.resize ((size_t) width * (size_t) height * 3);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
        {
            // XGetPixel reads each pixel whatever the image's depth and byte order.
            const auto pixel = XGetPixel (image, x, y);
            auto* out = &rgb[((size_t) y * (size_t) width + (size_t) x) * 3];
            out[0] = channel (pixel, image->red_mask);
            out[1] = channel (pixel, image->green_mask);
            out[2] = channel (pixel, image->blue_mask);
        }
    XDestroyImage (image);
    return true;
#endif
}
