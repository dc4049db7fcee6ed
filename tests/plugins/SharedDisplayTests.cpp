// The X display that the plug-in tests share: each loaded plug-in opens its own connection to it
// from its message thread, while the other tests of the suite connect and leave around it.

#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <string>
#include <unistd.h>

TEST (SharedDisplay, KeepsItsStateWhenItsLastClientLeaves)
{
    // An X server that resets whenever its last client leaves (Xvfb's default, and so
    // xvfb-run's) drops a client that connects during the reset, or kills it with SIGPIPE at its
    // next request: under the parallel suite, a plug-in being loaded by another test. The suite
    // runs its display with -noreset, so what a client leaves on the root window stays.
    auto* display = XOpenDisplay (nullptr);
    if (display == nullptr)
        GTEST_SKIP() << "no X display";

    const auto name = "_QELO_DISPLAY_CHECK_" + std::to_string (getpid());
    const auto root = DefaultRootWindow (display);
    XChangeProperty (display, root, XInternAtom (display, name.c_str(), False), XA_STRING, 8, PropModeReplace,
                     reinterpret_cast<const unsigned char*> ("kept"), 4);
    XCloseDisplay (display);

    display = XOpenDisplay (nullptr);
    ASSERT_NE (display, nullptr);
    const auto atom = XInternAtom (display, name.c_str(), True);
    EXPECT_NE (atom, (Atom) None) << "the X server reset when its last client left: run it with -noreset";
    if (atom != None)
        XDeleteProperty (display, root, atom);
    XCloseDisplay (display);
}
