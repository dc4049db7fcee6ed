#pragma once

#include "EQCurveView.h"
#include "FFTDisplayComponent.h"
#include "GlowImage.h"

#include <editor/IndividualAudioProcessorEditor.h>
#include <ui/SpriteHorizontalSlider.h>
#include <ui/SpriteVerticalSlider.h>

class QeloToneAudioProcessor;

/** The tone plug-in's editor: on top of the mode display layer, the three tone faders, the air
    fader, the high-pass and low-pass handles, the equaliser curve over the live spectrum with the
    analyser button, and the air glow. Every component's name, image, place and parent come from
    the layout table (ToneEditorLayout). */
class QeloToneAudioProcessorEditor : public IndividualAudioProcessorEditor
{
public:
    explicit QeloToneAudioProcessorEditor (QeloToneAudioProcessor& processor);
    ~QeloToneAudioProcessorEditor() override;

    void setupGraphics() override;
    void setupComponents() override;
    void layoutComponents() override;
    void setPoweredOff (bool isOff) override;
    void parameterValueChanged (int parameterIndex, float newValue) override;

    /** The glow's opacity is 0.8 x "Air Amount" (kept as a byte). */
    void updateAirGlow();
    /** The spectrum shows exactly while the analyser button is on. */
    void updateSpectrumVisibility();

    /** A value pop-up of a slider at (x, y), its field lowered by textOffsetY. */
    void addSliderValueEditor (QeloSlider& slider, int x, int y, const juce::String& spriteName, int textOffsetY);
    /** A value pop-up of a curve point at (x, y), in the curve view's parent. */
    void addEqPointValueEditor (EQCurveView::PointEditor& point, int x, int y, const juce::String& spriteName);
    void addTooltip (const juce::String& imageName, int x, int y, const juce::Array<juce::Component*>& targets);

    //==============================================================================
    QeloToneAudioProcessor& toneProcessor;
    SpriteVerticalSlider eqSlider[3];
    SpriteVerticalSlider airSlider;
    SpriteHorizontalSlider lpfSlider;
    SpriteHorizontalSlider hpfSlider;
    EQCurveView eqCurveView;
    juce::Rectangle<int> eqCurveViewReferencePoints;
    FFTDisplayComponent eqFFTDisplayComponent;
    SpriteButton eqFFTDisplayButton;
    GlowImage airGlow;

    static constexpr int baseWidth = 420, baseHeight = 625;

private:
    void setFilterSliderGeometry (SpriteHorizontalSlider& slider);

    PolledUpdate airGlowUpdate;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QeloToneAudioProcessorEditor)
};
