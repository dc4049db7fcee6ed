#pragma once

// Real X input for editor tests: a component in a top-level window, driven with xdotool.
//
// Link the object library qelo_test_xevents into a test executable of its own. Before the first
// test it starts a private Xvfb server for the process (so that parallel test processes never
// share a mouse pointer), or falls back to the display in DISPLAY. Every test begins with
// QELO_REQUIRE_X_EVENTS(), which skips it, saying why, where no X server can be used.

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace qelo::test
{
/** Empty when X events can be sent to this process's windows; otherwise why not. */
juce::String xEventsUnavailableReason();

#define QELO_REQUIRE_X_EVENTS()                                                            \
    if (const auto reason = ::qelo::test::xEventsUnavailableReason(); reason.isNotEmpty()) \
    GTEST_SKIP() << reason.toStdString()

/** Shows a component as a borderless top-level window at a screen position and sends it real
    mouse and keyboard events. Each action waits (pumping the message loop, with a bounded wait)
    until the window has received it; each returns false when that does not happen. */
class XEventDriver : private juce::MouseListener
{
public:
    explicit XEventDriver (juce::Component& content, juce::Point<int> screenPosition = { 60, 60 });
    ~XEventDriver();

    /** True once the window is on screen and receives mouse events. */
    bool isReady() const { return ready; }

    /** Screen position (X pixels) of a point of a component inside the window. */
    juce::Point<int> screenPoint (juce::Component& component, juce::Point<int> local) const;

    bool moveTo (juce::Component& component, juce::Point<int> local);
    bool press (juce::Component& component, juce::Point<int> local);
    bool release();
    bool click (juce::Component& component, juce::Point<int> local);
    /** Two clicks in quick succession, then pumps until the condition holds. */
    bool doubleClick (juce::Component& component, juce::Point<int> local, const std::function<bool()>& until);

    /** Press at from, move in steps to to, release. */
    bool drag (juce::Component& component, juce::Point<int> from, juce::Point<int> to, int steps = 6);

    /** Types the text into the focused component, then pumps until the condition holds. */
    bool type (const juce::String& text, const std::function<bool()>& until);

    /** Presses a key (an X key name such as "Return" or "ctrl+a"), then pumps until the
        condition holds. */
    bool key (const juce::String& keyName, const std::function<bool()>& until);

    /** Pumps the message loop until the condition holds or the bounded wait ends; returns the
        condition. Use it instead of pumpUntil while X events are on their way: it keeps the
        window's X connection reading them (see wake()). */
    bool waitFor (const std::function<bool()>& condition, int milliseconds = waitMilliseconds);

    /** Pumps until the desktop's animator moves or fades nothing in the window, so that every
        alpha and position in it is the one it keeps; false when that did not happen within the
        bounded wait. */
    bool waitUntilStill();

    /** Paints what the window has pending and pumps until the X server has taken those pixels,
        so that a grab that follows shows them; false when that did not happen within the bounded
        wait. */
    bool showPendingRepaints();

    /** What the X server shows in that area of its screen (X pixels); invalid where it cannot be
        read. */
    static juce::Image grabScreen (juce::Rectangle<int> area);

    /** Runs xdotool with the arguments; true when it succeeds. */
    static bool xdotool (const juce::StringArray& arguments);

    static constexpr int waitMilliseconds = 10000;

private:
    bool movePointer (juce::Point<int> screen);
    bool pointerSeenAt (juce::Point<int> screen, juce::Component* over) const;
    /** Any query of the pointer (JUCE makes one whenever a position or isMouseOver is asked for)
        reads the events behind it into Xlib's queue, where the message loop, which waits on the
        connection's socket, does not see them. A message sent to the window brings them out. */
    void wake();
    void track (const juce::MouseEvent& e);

    void mouseEnter (const juce::MouseEvent& e) override { track (e); }
    void mouseMove (const juce::MouseEvent& e) override { track (e); }
    void mouseDrag (const juce::MouseEvent& e) override { track (e); }
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;

    juce::Component& content;
    bool ready = false;
    bool down = false;
    juce::Point<float> lastScreen { -1.0f, -1.0f };
    juce::Component::SafePointer<juce::Component> lastComponent;

    JUCE_DECLARE_NON_COPYABLE (XEventDriver)
};
} // namespace qelo::test
