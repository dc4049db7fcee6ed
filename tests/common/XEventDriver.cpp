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
            // The server goes when the test process goes, however it ends.
            prctl (PR_SET_PDEATHSIG, SIGTERM);
            close (fds[0]);
            dup2 (fds[1], 3);
            const int devNull = open ("/dev/null", O_RDWR);
            dup2 (devNull, 1);
            dup2 (devNull, 2);
            const char* argv[] = { path.c_str(), "-displayfd", "3", "-nolisten", "tcp", "-screen", "0", "1280x1024x24", nullptr };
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

struct XState
{
    PrivateXServer server;
    juce::String unavailable = "the X test environment was not set up";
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

        if (shared.isNotEmpty() && displayWorks())
            s.unavailable = {};
        else
            s.unavailable = "no X server could be started (" + failure + ") and DISPLAY names none that works";
    }

    void TearDown() override { state().server.stop(); }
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
    content.setTopLeftPosition (screenPosition);
    content.addToDesktop (0);
    content.setVisible (true);
    content.toFront (true);

    // The window is ready once the pointer, moved into it, is seen there.
    ready = moveTo (content, content.getLocalBounds().getCentre());
}

XEventDriver::~XEventDriver()
{
    if (buttonDown())
        release();

    content.removeFromDesktop();
}

juce::Point<int> XEventDriver::screenPoint (juce::Component& component, juce::Point<int> local) const
{
    const auto scale = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()->scale;
    return (component.localPointToGlobal (local).toDouble() * scale).roundToInt();
}

bool XEventDriver::mouseAt (juce::Point<int> screen) const
{
    const auto scale = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()->scale;
    const auto seen = juce::Desktop::getInstance().getMainMouseSource().getScreenPosition().toDouble() * scale;
    return seen.roundToInt() == screen;
}

bool XEventDriver::buttonDown() const
{
    return juce::Desktop::getInstance().getMainMouseSource().isDragging();
}

bool XEventDriver::moveTo (juce::Component& component, juce::Point<int> local)
{
    const auto target = screenPoint (component, local);

    if (! xdotool ({ "mousemove", "--sync", juce::String (target.x), juce::String (target.y) }))
        return false;

    return pumpUntil ([&]
                      { return mouseAt (target) && component.isMouseOver (true); },
                      waitMilliseconds);
}

bool XEventDriver::press (juce::Component& component, juce::Point<int> local)
{
    return moveTo (component, local) && xdotool ({ "mousedown", "1" }) && pumpUntil ([&]
                                                                                     { return buttonDown(); },
                                                                                     waitMilliseconds);
}

bool XEventDriver::release()
{
    return xdotool ({ "mouseup", "1" }) && pumpUntil ([&]
                                                      { return ! buttonDown(); },
                                                      waitMilliseconds);
}

bool XEventDriver::click (juce::Component& component, juce::Point<int> local)
{
    return press (component, local) && release();
}

bool XEventDriver::doubleClick (juce::Component& component, juce::Point<int> local, const std::function<bool()>& until)
{
    // Both clicks go to the server at once; JUCE tells a double-click by the X event times.
    return moveTo (component, local) && xdotool ({ "click", "--repeat", "2", "--delay", "60", "1" }) && pumpUntil ([&]
                                                                                                                   { return ! buttonDown() && until(); },
                                                                                                                   waitMilliseconds);
}

bool XEventDriver::drag (juce::Component& component, juce::Point<int> from, juce::Point<int> to, int steps)
{
    if (! press (component, from))
        return false;

    for (int i = 1; i <= steps; ++i)
    {
        const auto p = from + (to - from) * i / steps;
        const auto target = screenPoint (component, p);

        if (! xdotool ({ "mousemove", "--sync", juce::String (target.x), juce::String (target.y) }) || ! pumpUntil ([&]
                                                                                                                    { return mouseAt (target); },
                                                                                                                    waitMilliseconds))
        {
            release();
            return false;
        }
    }

    return release();
}

bool XEventDriver::type (const juce::String& text, const std::function<bool()>& until)
{
    return xdotool ({ "type", "--delay", "40", text }) && pumpUntil (until, waitMilliseconds);
}

bool XEventDriver::key (const juce::String& keyName, const std::function<bool()>& until)
{
    return xdotool ({ "key", keyName }) && pumpUntil (until, waitMilliseconds);
}
} // namespace qelo::test
