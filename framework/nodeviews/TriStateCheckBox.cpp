/*
 * Keeps the tick in step with a set of bound Values: each Value change recomputes the state, and a
 * click writes the new state to all of them. While the click writes, updateState returns at once,
 * so a partly written set cannot show as mixed.
 */
#include "TriStateCheckBox.h"

TriStateCheckBox::TriStateCheckBox()
    : juce::ToggleButton (juce::String())
{
    // The button must not toggle itself, because clicked sets the state and writes the Values.
    setClickingTogglesState (false);
    setState (0);
}

TriStateCheckBox::~TriStateCheckBox()
{
    // Detaches from every Value so no notice reaches a destroyed box.
    stopListening();
}

void TriStateCheckBox::stopListening()
{
    for (auto& v : values)
        v.removeListener (this);
}

void TriStateCheckBox::setValues (const juce::Array<juce::Value>& newValues)
{
    stopListening();
    values.clear();

    // All copies first: a Value that already has listeners must not be moved.
    for (const auto& v : newValues)
        values.add (v);

    for (auto& v : values)
        v.addListener (this);

    updateState();
}

void TriStateCheckBox::setState (int newState)
{
    state = newState;
    auto colour = findColour (juce::ToggleButton::tickColourId);

    if (state == 0)
    {
        setToggleState (false, juce::dontSendNotification);
    }
    else
    {
        setToggleState (true, juce::dontSendNotification);
        // Mixed shows the tick at alpha 76 of 255, about 30 percent; on shows it opaque.
        colour = colour.withAlpha ((juce::uint8) (state == 1 ? 76 : 255));
    }

    setColour (juce::ToggleButton::tickColourId, colour);
    repaint();

    if (onTriStateChange != nullptr)
        onTriStateChange();
}

void TriStateCheckBox::updateState()
{
    if (writingValues)
        return;

    auto newState = 0;

    if (! values.isEmpty())
    {
        const auto first = (bool) values.getReference (0).getValue();
        // For true, false, true the first is true, so the state starts at 2 and falls to 1 at the
        // second.
        newState = first ? 2 : 0;

        for (int i = 1; i < values.size(); ++i)
        {
            if ((bool) values.getReference (i).getValue() != first)
            {
                newState = 1;
                break;
            }
        }
    }

    setState (newState);
}

void TriStateCheckBox::valueChanged (juce::Value&)
{
    updateState();
}

void TriStateCheckBox::clicked()
{
    // Off or mixed goes to on; on goes to off.
    const auto newState = state == 2 ? 0 : 2;
    setState (newState);

    // Any updateState call made while the loop writes returns early, so the state set above
    // stands.
    const juce::ScopedValueSetter<bool> writing (writingValues, true);

    for (auto& v : values)
        v = newState == 2;
}
