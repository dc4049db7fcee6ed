#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/** A check box over a set of bool Values: no tick when all are false, a full tick when all are
    true and a faint tick for a mix. A click switches every Value on, or off when all were on. */
class TriStateCheckBox : public juce::ToggleButton,
                         private juce::Value::Listener
{
public:
    TriStateCheckBox();
    ~TriStateCheckBox() override;

    /** Binds the box to Values that refer to the same sources as the given ones. */
    void setValues (const juce::Array<juce::Value>& newValues);

    /** Shows 0 (off), 1 (mixed) or 2 (on). */
    void setState (int newState);
    int getState() const noexcept { return state; }

    /** Recomputes the state from the bound Values. */
    void updateState();

    std::function<void()> onTriStateChange;

protected:
    void clicked() override;

private:
    void valueChanged (juce::Value&) override;
    void stopListening();

    int state = 0;
    juce::Array<juce::Value> values;
    bool writingValues = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TriStateCheckBox)
};
