#pragma once

#include "EditableParamValue.h"

/** A small pop-up: a sprite background holding one value field. A slider shows it while it is
    pressed; it fades out 1500 ms after release unless the user is typing in it. */
class ValueEditor : public juce::Component,
                    private juce::Timer
{
public:
    ValueEditor();

    /** Takes the sprite's base image size (top-left kept); the field is (4, 3, width - 10, 18). */
    void setSprite (const juce::String& name);
    const juce::String& getSpriteName() const { return spriteName; }

    void setParameter (juce::RangedAudioParameter* parameter, juce::UndoManager* undoManager);
    void setMappedParameter (tqfx::ParamMapper* mapper, juce::RangedAudioParameter* mappedParameter);
    void offsetEditorY (int dy);

    /** Stops the hide timer and fades in over 100 ms when hidden. */
    void show();
    /** Fades out 1500 ms from now unless the field has the focus then. */
    void startHideTimer();
    bool isHideTimerRunning() const { return isTimerRunning(); }

    EditableParamValue& getValueText() { return valueText; }

    void paint (juce::Graphics& g) override;
    void resized() override {}
    void focusOfChildComponentChanged (juce::Component::FocusChangeType cause) override;

    static constexpr int fadeMilliseconds = 100;
    static constexpr int hideDelayMilliseconds = 1500;

private:
    void timerCallback() override;

    juce::String spriteName;
    EditableParamValue valueText;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ValueEditor)
};
