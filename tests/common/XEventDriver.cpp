#include "XEventDriver.h"

#include "TestHelpers.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace qelo::test
{
namespace
{
juce::String findProgram (const juce::String& name)
{
    for (const auto& dir : juce::StringArray::fromTokens (juce::SystemStats::getEnvironmentVariable ("PATH", "/usr/bin:/bin"), ":", {}))
    {
        const auto file = juce::File (dir).getChildFile (name);
        if (dir.isNotEmpty() && file.existsAsFile())
            return file.getFullPathName();
    }
    return {};
}

/** A private Xvfb server, started for the process and stopped when it ends. */
class PrivateXServer
{
public:
    /** Starts Xvfb and returns its display name (":N"), or empty with the reason. */
    juce::String start (juce::String& failure)
    {
        const auto xvfb = findProgram ("Xvfb");
        if (xvfb.isEmpty())
        {
            failure = "Xvfb is not installed";
            return {};
        }

        int fds[2];
        if (pipe (fds) != 0)
        {
            failure = "no pipe for Xvfb";
            return {};
        }

        const auto path = xvfb.toStdString();
        pid = fork();

        if (pid == 0)
        {
            // The server goes when the test process goes, however it ends. Its screen holds an
            // editor at twice its size.
            prctl (PR_SET_PDEATHSIG, SIGTERM);
            close (fds[0]);
            dup2 (fds[1], 3);
            const int devNull = open ("/dev/null", O_RDWR);
            dup2 (devNull, 1);
            dup2 (devNull, 2);
            const char* argv[] = { path.c_str(), "-displayfd", "3", "-nolisten", "tcp", "-noreset", "-screen", "0", "1920x1440x24", nullptr };
            execv (path.c_str(), const_cast<char* const*> (argv));
            _exit (127);
        }

        close (fds[1]);

        if (pid < 0)
        {
            close (fds[0]);
            failure = "could not fork for Xvfb";
            return {};
        }

        // Xvfb writes its display number once it accepts connections.
        std::string number;
        pollfd p { fds[0], POLLIN, 0 };
        char c = 0;

        while (poll (&p, 1, 30000) > 0 && read (fds[0], &c, 1) == 1 && c != '\n')
            number += c;

        close (fds[0]);

        if (number.empty())
        {
            stop();
            failure = "Xvfb did not start";
            return {};
        }

        return ":" + juce::String (number);
    }

    void stop()
    {
        if (pid > 0)
        {
            kill (pid, SIGTERM);
            waitpid (pid, nullptr, 0);
            pid = -1;
        }
    }

    ~PrivateXServer() { stop(); }

private:
    pid_t pid = -1;
};

/** Creates the window-manager atoms that JUCE only looks up: without a window manager they would
    not exist, and JUCE's first window would fail with a BadAtom error. The connection stays open
    while the tests run, so that the server keeps them. */
class WindowManagerAtoms
{
public:
    bool create()
    {
        display = XOpenDisplay (nullptr);
        if (display == nullptr)
            return false;

        for (const char* name : { "WM_PROTOCOLS", "WM_TAKE_FOCUS", "WM_DELETE_WINDOW", "_NET_WM_PING", "WM_CHANGE_STATE", "WM_STATE" })
            XInternAtom (display, name, False);

        wakeAtom = XInternAtom (display, "QELO_TEST_WAKE", False);
        XSync (display, False);
        return true;
    }

    /** A client message to the window, which goes to the connection that created it. */
    void wake (unsigned long window)
    {
        if (display == nullptr || window == 0)
            return;

        XEvent event {};
        event.xclient.type = ClientMessage;
        event.xclient.window = window;
        event.xclient.message_type = wakeAtom;
        event.xclient.format = 32;
        XSendEvent (display, window, False, NoEventMask, &event);
        XFlush (display);
    }

    void close()
    {
        if (display != nullptr)
            XCloseDisplay (display);
        display = nullptr;
    }

private:
    Display* display = nullptr;
    Atom wakeAtom = 0;
};

struct XState
{
    ~XState() { atoms.close(); }

    PrivateXServer server;
    WindowManagerAtoms atoms;
    juce::String unavailable = "the X test environment was not set up";
};

/** An invisible pixel in a window's corner that counts its paints. */
struct PaintProbe : public juce::Component
{
    PaintProbe() { setInterceptsMouseClicks (false, false); }
    void paint (juce::Graphics&) override { ++paints; }
    int paints = 0;
};

XState& state()
{
    static XState s;
    return s;
}

bool displayWorks()
{
    juce::ChildProcess p;
    return p.start (juce::StringArray { "xdotool", "getdisplaygeometry" }, juce::ChildProcess::wantStdOut) && p.waitForProcessToFinish (XEventDriver::waitMilliseconds) && p.getExitCode() == 0;
}

/** Runs before the first test, before anything has opened the X display. */
class XEventsEnvironment : public testing::Environment
{
public:
    void SetUp() override
    {
        auto& s = state();

        if (findProgram ("xdotool").isEmpty())
        {
            s.unavailable = "xdotool is not installed (scripts/setup.sh installs it)";
            return;
        }

        juce::String failure;
        const auto display = s.server.start (failure);

        if (display.isNotEmpty())
            setenv ("DISPLAY", display.toRawUTF8(), 1);

        const auto shared = juce::SystemStats::getEnvironmentVariable ("DISPLAY", {});

        if (shared.isNotEmpty() && displayWorks() && s.atoms.create())
            s.unavailable = {};
        else
            s.unavailable = "no X server could be started (" + failure + ") and DISPLAY names none that works";
    }

    // The server stops with the process, after JUCE has closed its connection to it (stopping it
    // earlier would end the process through Xlib's I/O error handler).
    void TearDown() override { state().atoms.close(); }
};

const auto* const environment = testing::AddGlobalTestEnvironment (new XEventsEnvironment());
} // namespace

juce::String xEventsUnavailableReason()
{
    return state().unavailable;
}

bool XEventDriver::xdotool (const juce::StringArray& arguments)
{
    juce::StringArray command { "xdotool" };
    command.addArray (arguments);

    juce::ChildProcess p;
    return p.start (command, 0) && p.waitForProcessToFinish (waitMilliseconds) && p.getExitCode() == 0;
}

//==============================================================================
XEventDriver::XEventDriver (juce::Component& c, juce::Point<int> screenPosition)
    : content (c)
{
    juce::Desktop::getInstance().addGlobalMouseListener (this);
    content.setTopLeftPosition (screenPosition);
    content.addToDesktop (0);
    content.setVisible (true);
    content.toFront (true);

    // The window is ready once a pointer entering it is seen there. Until the server has mapped
    // the window, such a move goes unseen: move out and in again until one arrives.
    const auto inside = screenPoint (content, content.getLocalBounds().getCentre());
    const auto outside = screenPoint (content, { -20, -20 });
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) waitMilliseconds;

    while (! ready && juce::Time::getMillisecondCounter() < end)
    {
        xdotool ({ "mousemove", "--sync", juce::String (outside.x), juce::String (outside.y) });
        pumpMessages (20);
        xdotool ({ "mousemove", "--sync", juce::String (inside.x), juce::String (inside.y) });
        ready = waitFor ([&]
                         { return pointerSeenAt (inside, &content); },
                         250);
    }

    // The window holds the X input focus, as the window a user works in does.
    if (ready)
    {
        const auto window = juce::String ((juce::int64) (juce::pointer_sized_uint) content.getPeer()->getNativeHandle());
        ready = xdotool ({ "windowfocus", "--sync", window }) && waitFor ([&]
                                                                          { return content.getPeer()->isFocused(); });
    }
}

XEventDriver::~XEventDriver()
{
    if (down)
        release();

    juce::Desktop::getInstance().removeGlobalMouseListener (this);
    content.removeFromDesktop();
}

void XEventDriver::track (const juce::MouseEvent& e)
{
    // From the exact position: the event's whole-pixel one, mapped back through a scaled editor
    // (150 percent), can land a pixel off the pointer.
    lastScreen = e.eventComponent != nullptr ? e.eventComponent->localPointToGlobal (e.position) : e.position;
    lastComponent = e.eventComponent;
}

void XEventDriver::mouseDown (const juce::MouseEvent& e)
{
    track (e);
    down = true;
}

void XEventDriver::mouseUp (const juce::MouseEvent& e)
{
    track (e);
    down = false;
}

void XEventDriver::wake()
{
    auto& atoms = state().atoms;
    auto* peer = content.getPeer();

    if (peer != nullptr)
        atoms.wake ((unsigned long) (juce::pointer_sized_uint) peer->getNativeHandle());
}

bool XEventDriver::waitFor (const std::function<bool()>& condition, int milliseconds)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) milliseconds;

    for (int round = 0;; ++round)
    {
        if (condition())
            return true;

        if (juce::Time::getMillisecondCounter() > end)
            return condition();

        if (round % 4 == 0)
            wake();

        pumpMessages (5);
    }
}

juce::Point<int> XEventDriver::screenPoint (juce::Component& component, juce::Point<int> local) const
{
    const auto scale = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()->scale;
    return (component.localPointToGlobal (local).toDouble() * scale).roundToInt();
}

bool XEventDriver::pointerSeenAt (juce::Point<int> screen, juce::Component* over) const
{
    const auto scale = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()->scale;
    const auto seen = (lastScreen.toDouble() * scale).roundToInt();

    return seen == screen && lastComponent != nullptr && (over == nullptr || lastComponent == over || over->isParentOf (lastComponent));
}

bool XEventDriver::movePointer (juce::Point<int> screen)
{
    return xdotool ({ "mousemove", "--sync", juce::String (screen.x), juce::String (screen.y) });
}

bool XEventDriver::moveTo (juce::Component& component, juce::Point<int> local)
{
    const auto target = screenPoint (component, local);

    // Already there: no event will come.
    if (pointerSeenAt (target, nullptr))
        return true;

    return movePointer (target) && waitFor ([&]
                                            { return pointerSeenAt (target, nullptr); });
}

bool XEventDriver::press (juce::Component& component, juce::Point<int> local)
{
    return moveTo (component, local) && xdotool ({ "mousedown", "1" }) && waitFor ([&]
                                                                                   { return down; });
}

bool XEventDriver::release()
{
    return xdotool ({ "mouseup", "1" }) && waitFor ([&]
                                                    { return ! down; });
}

bool XEventDriver::click (juce::Component& component, juce::Point<int> local)
{
    return press (component, local) && release();
}

bool XEventDriver::doubleClick (juce::Component& component, juce::Point<int> local, const std::function<bool()>& until)
{
    // Both clicks go to the server at once; JUCE tells a double-click by the X event times.
    return moveTo (component, local) && xdotool ({ "click", "--repeat", "2", "--delay", "60", "1" }) && waitFor ([&]
                                                                                                                 { return ! down && until(); });
}

bool XEventDriver::drag (juce::Component& component, juce::Point<int> from, juce::Point<int> to, int steps)
{
    if (! press (component, from))
        return false;

    for (int i = 1; i <= steps; ++i)
    {
        const auto target = screenPoint (component, from + (to - from) * i / steps);

        if (! movePointer (target) || ! waitFor ([&]
                                                 { return pointerSeenAt (target, nullptr); }))
        {
            release();
            return false;
        }
    }

    return release();
}

bool XEventDriver::type (const juce::String& text, const std::function<bool()>& until)
{
    return xdotool ({ "type", "--delay", "40", "--", text }) && waitFor (until);
}

bool XEventDriver::key (const juce::String& keyName, const std::function<bool()>& until)
{
    return xdotool ({ "key", keyName }) && waitFor (until);
}

bool XEventDriver::waitUntilStill()
{
    const auto& animator = juce::Desktop::getInstance().getAnimator();
    const std::function<bool (juce::Component&)> moving = [&] (juce::Component& c)
    {
        if (animator.isAnimating (&c))
            return true;
        for (auto* child : c.getChildren())
            if (moving (*child))
                return true;
        return false;
    };

    return waitFor ([&]
                    { return ! moving (content); });
}

bool XEventDriver::showPendingRepaints()
{
    auto* peer = content.getPeer();
    if (peer == nullptr)
        return false;

    // The first paint of the probe paints everything the window had pending with it. JUCE sends
    // a window's pixels through shared memory and paints it again only once the X server has
    // taken the last ones, so the probe's second paint means the first paint is on the screen;
    // a fixed wait would not, on a server starved of CPU.
    PaintProbe probe;
    probe.setBounds (0, 0, 1, 1);
    content.addAndMakeVisible (probe);

    bool shown = true;
    for (int pass = 0; pass < 2 && shown; ++pass)
    {
        const auto before = probe.paints;
        probe.repaint();
        shown = waitFor ([&]
                         {
                             peer->performAnyPendingRepaintsNow();
                             return probe.paints > before; });
    }

    content.removeChildComponent (&probe);

    // Without shared memory the pixels go in order on JUCE's connection: a query of the pointer
    // is a round trip on it, after which the server has drawn everything sent before.
    juce::Desktop::getInstance().getMainMouseSource().getScreenPosition();
    return shown;
}

juce::Image XEventDriver::grabScreen (juce::Rectangle<int> area)
{
    auto* display = XOpenDisplay (nullptr);
    if (display == nullptr)
        return {};

    juce::Image image;
    if (auto* x = XGetImage (display, DefaultRootWindow (display), area.getX(), area.getY(), (unsigned) area.getWidth(),
                             (unsigned) area.getHeight(), AllPlanes, ZPixmap))
    {
        image = juce::Image (juce::Image::RGB, area.getWidth(), area.getHeight(), false);
        for (int y = 0; y < area.getHeight(); ++y)
            for (int px = 0; px < area.getWidth(); ++px)
            {
                const auto p = XGetPixel (x, px, y);
                image.setPixelAt (px, y, juce::Colour ((juce::uint8) (p >> 16), (juce::uint8) (p >> 8), (juce::uint8) p));
            }
        XDestroyImage (x);
    }
    XCloseDisplay (display);
    return image;
}
} // namespace qelo::test
