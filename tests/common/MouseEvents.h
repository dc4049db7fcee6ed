#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace qelo::test
{
/** A left-button mouse event on a component, as the framework would deliver it, for driving a
    control's handlers directly; the real-input tests send real X events instead. */
inline juce::MouseEvent mouseEvent (juce::Component& component, juce::Point<float> position, juce::Point<float> downPosition,
                                    int clicks = 1, juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier)
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), position, mods,
                             juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f,
                             &component, &component, now, downPosition, now, clicks, position != downPosition);
}

/** Press at from, drag in steps to to, release. */
inline void dragWithEvents (juce::Component& component, juce::Point<float> from, juce::Point<float> to, int steps = 5)
{
    component.mouseDown (mouseEvent (component, from, from));
    for (int i = 1; i <= steps; ++i)
        component.mouseDrag (mouseEvent (component, from + (to - from) * ((float) i / (float) steps), from));
    component.mouseUp (mouseEvent (component, to, from, 1, {}));
}
} // namespace qelo::test
