#pragma once

#include "QeloAudioProcessorEditor.h"

#include <ui/EditableParamValue.h>
#include <ui/ImageComponent.h>
#include <ui/PolledUpdate.h>
#include <ui/SpriteButton.h>
#include <ui/SpriteComponent.h>
#include <ui/SpriteKnob.h>
#include <ui/SpriteVolumeMeter.h>

class IndividualAudioProcessor;

/** The editor layer of single-module products: input and output trims with their value boxes,
    stereo input and output meters, and the mode display (one icon, label and selector per mode,
    previous and next buttons, the module glow and the "off" screen). A mode change from any
    source slides the old icon up and out and the new one up and in over 233 ms. */
class IndividualAudioProcessorEditor : public QeloAudioProcessorEditor
{
public:
    IndividualAudioProcessorEditor (IndividualAudioProcessor& processor, int baseWidth, int baseHeight);
    ~IndividualAudioProcessorEditor() override;

    void setupComponents() override;
    void layoutComponents() override;
    void setPoweredOff (bool isOff) override;

    /** Any thread. The power and mode refreshes run at once on the message thread; elsewhere
        (host automation) they are only flagged and run on the message thread shortly after. */
    void parameterValueChanged (int parameterIndex, float newValue) override;

    /** Shows the current mode's icon and label, sliding them in when animated. */
    void updateModeDisplay (bool animate);
    void updateModeSelectors();

    /** Undoable mode changes: to a mode, to the next one and to the previous one, wrapping. */
    void selectMode (int modeIndex);
    void nextMode();
    void previousMode();

    void setKnobPoweredOff (bool isOff, SpriteKnob& knob);

    //==============================================================================
    SpriteVolumeMeter inputMeter[2];
    SpriteVolumeMeter outputMeter[2];
    SpriteKnob inputKnob, outputKnob;
    EditableParamValue inputGainEditor, outputGainEditor;
    SpriteComponent inputMeterLabel, outputMeterLabel;
    SpriteButton prevModeButton, nextModeButton;
    juce::OwnedArray<SpriteComponent> modeIcons;
    juce::OwnedArray<SpriteComponent> modeLabels;
    juce::OwnedArray<SpriteButton> modeSelectors;
    ImageComponent moduleGlow;
    ImageComponent screenModOff;

    IndividualAudioProcessor& processor;
    juce::Point<int> iconBasePosition;

    static constexpr int modeAnimationMs = 233;
    static constexpr int iconSlideDistance = 12;
    static constexpr int offScreenFadeMs = 100;
    static constexpr int modeSelectorGap = 6;

private:
    void changeModeTo (int modeIndex, const juce::String& transactionName);

    PolledUpdate modeUpdate;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (IndividualAudioProcessorEditor)
};
