#include "EditorCapture.h"
#include "PlugFrame.h"

#include <pluginterfaces/gui/iplugview.h>

#include <algorithm>
#include <chrono>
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
constexpr auto settleTime = std::chrono::milliseconds (2000);

#ifndef _WIN32
// As in every host: an X error of a plug-in's request is reported, not fatal.
int reportXError (Display* display, XErrorEvent* event)
{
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
LRESULT CALLBACK windowProc (HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    return DefWindowProcW (hwnd, message, wParam, lParam);
}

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

bool EditorCapture::capture (Vst::IEditController& controller)
{
    auto* view = controller.createView (Vst::ViewType::kEditor);
    if (view == nullptr)
    {
        error = "the controller made no editor view";
        return false;
    }

    PlugFrame frame;
    ViewRect rect;
    view->getSize (&rect);
    width = rect.getWidth();
    height = rect.getHeight();
    if (width <= 0 || height <= 0 || width > 8192 || height > 8192)
    {
        error = "the editor has no usable size (" + std::to_string (width) + " x " + std::to_string (height) + ")";
        view->release();
        return false;
    }
    view->setFrame (&frame);

#ifdef _WIN32
    if (view->isPlatformTypeSupported (kPlatformTypeHWND) != kResultTrue)
    {
        error = "the editor does not support HWND";
        view->release();
        return false;
    }

    WNDCLASSW windowClass {};
    windowClass.lpfnWndProc = windowProc;
    windowClass.hInstance = GetModuleHandleW (nullptr);
    windowClass.lpszClassName = L"QeloCheckHostEditor";
    windowClass.hCursor = LoadCursor (nullptr, IDC_ARROW);
    RegisterClassW (&windowClass);

    RECT outer { 0, 0, width, height };
    const DWORD style = WS_OVERLAPPED | WS_CAPTION | WS_CLIPCHILDREN;
    AdjustWindowRect (&outer, style, FALSE);
    HWND window = CreateWindowExW (0, windowClass.lpszClassName, L"Editor", style, 0, 0, outer.right - outer.left,
                                   outer.bottom - outer.top, nullptr, nullptr, windowClass.hInstance, nullptr);
    if (window == nullptr)
    {
        error = "no window could be made (is there a display?)";
        view->release();
        return false;
    }
    ShowWindow (window, SW_SHOWNORMAL);

    bool ok = view->attached (window, kPlatformTypeHWND) == kResultOk;
    if (! ok)
        error = "the editor did not attach to the window";
    else
    {
        pumpMessages (Clock::now() + settleTime);
        view->getSize (&rect);
        width = rect.getWidth();
        height = rect.getHeight();

        // The editor paints into its own child window; read the pixels where it shows them.
        HWND child = GetWindow (window, GW_CHILD);
        HWND source = child != nullptr ? child : window;
        HDC sourceDC = GetDC (source);
        HDC memoryDC = CreateCompatibleDC (sourceDC);
        BITMAPINFO info {};
        info.bmiHeader.biSize = sizeof (BITMAPINFOHEADER);
        info.bmiHeader.biWidth = width;
        info.bmiHeader.biHeight = -height;
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        info.bmiHeader.biCompression = BI_RGB;
        void* bits = nullptr;
        HBITMAP bitmap = CreateDIBSection (memoryDC, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
        auto* previous = SelectObject (memoryDC, bitmap);
        ok = bitmap != nullptr && BitBlt (memoryDC, 0, 0, width, height, sourceDC, 0, 0, SRCCOPY);
        GdiFlush();
        if (ok)
        {
            rgb.resize ((size_t) width * (size_t) height * 3);
            const auto* pixels = static_cast<const std::uint8_t*> (bits);
            for (size_t i = 0; i < (size_t) width * (size_t) height; ++i)
            {
                rgb[i * 3 + 0] = pixels[i * 4 + 2];
                rgb[i * 3 + 1] = pixels[i * 4 + 1];
                rgb[i * 3 + 2] = pixels[i * 4 + 0];
            }
        }
        else
            error = "the window's pixels could not be read";
        SelectObject (memoryDC, previous);
        if (bitmap != nullptr)
            DeleteObject (bitmap);
        DeleteDC (memoryDC);
        ReleaseDC (source, sourceDC);
        view->removed();
    }
    view->setFrame (nullptr);
    view->release();
    DestroyWindow (window);
    pumpMessages (Clock::now() + std::chrono::milliseconds (100));
    return ok;
#else
    if (view->isPlatformTypeSupported (kPlatformTypeX11EmbedWindowID) != kResultTrue)
    {
        error = "the editor does not support X11 embedding";
        view->release();
        return false;
    }

    XInitThreads();
    XSetErrorHandler (reportXError);
    Display* display = XOpenDisplay (nullptr);
    if (display == nullptr)
    {
        error = "no X display";
        view->release();
        return false;
    }
    const int screen = DefaultScreen (display);
    // Bottom right of the screen, away from where other programs' windows usually open: a
    // window that covers this one would show in the capture.
    const int x = std::max (0, DisplayWidth (display, screen) - width - 16);
    const int y = std::max (0, DisplayHeight (display, screen) - height - 16);
    ::Window window = XCreateSimpleWindow (display, RootWindow (display, screen), x, y, (unsigned) width, (unsigned) height, 0,
                                           BlackPixel (display, screen), BlackPixel (display, screen));
    XStoreName (display, window, "Editor");
    XMapWindow (display, window);
    XSync (display, False);

    bool ok = view->attached ((void*) (uintptr_t) window, kPlatformTypeX11EmbedWindowID) == kResultOk;
    if (! ok)
        error = "the editor did not attach to the window";
    else
    {
        const auto until = Clock::now() + settleTime;
        while (Clock::now() < until)
        {
            frame.run (std::min (until, Clock::now() + std::chrono::milliseconds (50)));
            while (XPending (display) > 0)
            {
                XEvent event;
                XNextEvent (display, &event);
            }
        }
        view->getSize (&rect);
        width = rect.getWidth();
        height = rect.getHeight();

        XSync (display, False);
        XImage* image = XGetImage (display, window, 0, 0, (unsigned) width, (unsigned) height, AllPlanes, ZPixmap);
        ok = image != nullptr;
        if (ok)
        {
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
                    const auto pixel = XGetPixel (image, x, y);
                    auto* out = &rgb[((size_t) y * (size_t) width + (size_t) x) * 3];
                    out[0] = channel (pixel, image->red_mask);
                    out[1] = channel (pixel, image->green_mask);
                    out[2] = channel (pixel, image->blue_mask);
                }
            XDestroyImage (image);
        }
        else
            error = "the window's pixels could not be read";
        view->removed();
    }
    view->setFrame (nullptr);
    view->release();
    XDestroyWindow (display, window);
    XCloseDisplay (display);
    return ok;
#endif
}
