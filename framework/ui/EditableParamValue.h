#pragma once

#include "PolledUpdate.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace tqfx
{
class ParamMapper;
}

/** A one-line field that shows a parameter's value with its unit label and applies typed values
    as undoable changes. It can show instead a node parameter that the parameter drives through a
    mapper; typed values are then in the node's units and are mapped back. Its opacity follows
    its state: 0 normal, 1 mouse over, 2 keyboard focus, 3 disabled. */
class EditableParamValue : public juce::TextEditor,
                           public juce::AudioProcessorParameter::Listener
{
public:
    EditableParamValue();
    ~EditableParamValue() override;

    void setParameter (juce::RangedAudioParameter* parameter, juce::UndoManager* undoManager);
    void setMappedParameter (tqfx::ParamMapper* mapper, juce::RangedAudioParameter* mappedParameter);

    /** Shows the current value of the shown parameter. */
    void updateText();
    /** Applies the typed text, limited to the parameter's range. Text whose number is not finite
        ("nan", "1e999"; "-inf" but in decibels, where it is silence) is refused and the field
        shows the value again; text equal to the current value changes nothing. */
    void commitText();

    void setStateAlpha (int state, float alpha);
    void setTextColour (int colourId, juce::Colour colour);
    int getState() const { return state; }

    juce::RangedAudioParameter* getParameter() const { return parameter; }

    /** Formats the shown parameter's plain value; empty for the parameter's own text. */
    std::function<juce::String (float value, int maximumLength)> valueToText;
    /** Parses typed text into a plain value of the shown parameter; empty for the parameter's own. */
    std::function<float (const juce::String&)> textToValue;

    float stateAlphas[4] = { 1.0f, 1.0f, 1.0f, 1.0f };
    bool showLabel = true;
    bool spaceBeforeLabel = false;

    /** Equality as the field compares values: exact for non-finite values, else within the
        smallest normal float or the float epsilon relative to the larger magnitude. */
    static bool approximatelyEqual (float a, float b);

    //==============================================================================
    void returnPressed() override;
    void focusGained (juce::Component::FocusChangeType cause) override;
    void focusLost (juce::Component::FocusChangeType cause) override;
    void mouseEnter (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    void enablementChanged() override;
    void resized() override;

    void parameterValueChanged (int parameterIndex, float newValue) override;
    void parameterGestureChanged (int, bool) override {}

private:
    void updateState();
    void showFromStart();
    float typedValue (const juce::String& text) const;
    bool refuses (const juce::String& text) const;

    juce::RangedAudioParameter* parameter = nullptr;
    tqfx::ParamMapper* mapper = nullptr;
    juce::RangedAudioParameter* mappedParameter = nullptr;
    juce::UndoManager* undoManager = nullptr;
    int state = 0;
    PolledUpdate textUpdate;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EditableParamValue)
};
