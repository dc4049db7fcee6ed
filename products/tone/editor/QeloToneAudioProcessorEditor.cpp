/*
 * Builds the tone editor around the processor's parameters and nodes. setupComponents binds the
 * sliders and the spectrum button, sharing one undo manager. setupGraphics places components,
 * value editors, tooltips and pop-ups from the ToneEditorLayout tables. layoutComponents reads the
 * reference rectangle and value editors that setupGraphics creates, so it gives its intended
 * result only after that. It hands geometry to the curve view and the analyser and maps the filter
 * handles' value boxes to cutoffs; the air glow follows the exciter gain.
 */
#include "QeloToneAudioProcessorEditor.h"
#include "ToneEditorLayout.h"

#include <tone/QeloToneAudioProcessor.h>
#include <tqfx/FFTDisplay.h>
#include <tqfx/IIRFilter.h>
#include <tqfx/ParamMapper.h>
#include <ui/GraphicsResource.h>

namespace
{
// Gives a component its image or sprite, which also sizes it to one frame.
void setImage (juce::Component& component, const juce::String& name)
{
    // The casts are tried in this order and the first match wins.
    if (auto* image = dynamic_cast<ImageComponent*> (&component))
        image->setImage (name);
    else if (auto* button = dynamic_cast<SpriteButton*> (&component))
        button->setSprite (name);
    else if (auto* sprite = dynamic_cast<SpriteComponentBase*> (&component))
        sprite->setSprite (name);
    else
        jassertfalse; // a layout row names an image for a component that cannot show one
}
} // namespace

QeloToneAudioProcessorEditor::QeloToneAudioProcessorEditor (QeloToneAudioProcessor& p)
    : IndividualAudioProcessorEditor (p, baseWidth, baseHeight)
    , toneProcessor (p)
    , eqCurveView (p, &undoManager)
    , eqFFTDisplayComponent (p.eqFFTDisplay)
    , airGlowUpdate ([this]
                     { updateAirGlow(); })
{
}

QeloToneAudioProcessorEditor::~QeloToneAudioProcessorEditor() = default;

//==============================================================================
void QeloToneAudioProcessorEditor::setupComponents()
{
    IndividualAudioProcessorEditor::setupComponents();

    juce::AudioParameterFloat* const gains[] = { toneProcessor.toneLow, toneProcessor.toneMid, toneProcessor.toneHigh };
    for (int i = 0; i < 3; ++i)
    {
        eqSlider[i].setParameter (gains[i], &undoManager);
        // A skew factor of 1 keeps the gain faders linear.
        eqSlider[i].setSkewFactor (1.0, true);
    }

    // Column 0 throughout; disabled states show the rows of the enabled ones.
    constexpr int toggled = 8, over = 1, down = 2;
    constexpr int stateMask = toggled | over | down;
    // Untoggled normal, over and down states use rows 3, 4 and 5; toggled states use rows 0, 1 and
    // 2.
    eqFFTDisplayButton.setStateFrames (0, stateMask, { 0, 3 });
    eqFFTDisplayButton.setStateFrames (over, toggled | over, { 0, 4 });
    eqFFTDisplayButton.setStateFrames (down, toggled | down, { 0, 5 });
    eqFFTDisplayButton.setStateFrames (toggled, stateMask, { 0, 0 });
    eqFFTDisplayButton.setStateFrames (toggled | over, toggled | over, { 0, 1 });
    eqFFTDisplayButton.setStateFrames (toggled | down, toggled | down, { 0, 2 });

    eqFFTDisplayButton.setClickingTogglesState (true);
    // Starts on, matching the spectrum component, which starts visible; each click toggles it and
    // updates the visibility.
    eqFFTDisplayButton.setToggleState (true, juce::dontSendNotification);
    eqFFTDisplayButton.onClick = [this]
    { updateSpectrumVisibility(); };

    airSlider.setParameter (toneProcessor.toneExciterGain, &undoManager);
    hpfSlider.setParameter (toneProcessor.toneHPF, &undoManager);
    lpfSlider.setParameter (toneProcessor.toneLPF, &undoManager);
}

void QeloToneAudioProcessorEditor::setupGraphics()
{
    for (const auto& row : ToneEditorLayout::components())
    {
        auto& component = row.component (*this);
        component.setName (row.name);
        if (row.image != nullptr)
            setImage (component, row.image);

        // A row without a size keeps the one its image gave it.
        if (row.width > 0 || row.height > 0)
            component.setBounds (row.x, row.y, row.width, row.height);
        else
            component.setTopLeftPosition (row.x, row.y);

        // Each row goes either to the editor itself or to creditScreen.
        auto& parent = row.parent == ToneEditorLayout::Parent::editor ? static_cast<juce::Component&> (*this) : creditScreen;
        parent.addAndMakeVisible (component);
    }
    // Kept for layoutComponents, which turns it into the curve view's geometry.
    eqCurveViewReferencePoints = ToneEditorLayout::curveReference;

    for (const auto& row : ToneEditorLayout::valueEditors())
    {
        ValueEditor* valueEditor = nullptr;

        if (row.kind == ToneEditorLayout::ValueEditorPlacement::curvePoint)
        {
            auto& point = eqCurveView.pointEditors[(size_t) row.index];
            addEqPointValueEditor (point, row.x, row.y, row.sprite);
            valueEditor = point.valueEditor.get();
        }
        else
        {
            // A slider row finds its slider by name in the components table. With no match, no
            // value editor is made and the font step is skipped.
            for (const auto& placed : ToneEditorLayout::components())
                if (juce::String (placed.name) == row.target)
                    if (auto* slider = dynamic_cast<QeloSlider*> (&placed.component (*this)))
                    {
                        addSliderValueEditor (*slider, row.x, row.y, row.sprite, row.textOffsetY);
                        valueEditor = slider->getValueEditor();
                    }
        }

        if (valueEditor != nullptr)
        {
            auto& field = valueEditor->getValueText();
            // Each row sets its own point height, applied to the field and to any text already in
            // it.
            const auto font = field.getFont().withPointHeight (row.textPointHeight);
            field.setFont (font);
            field.applyFontToAllText (font);
        }
    }

    for (const auto& row : ToneEditorLayout::tooltips())
        addTooltip (row.image, row.x, row.y, row.targets (*this));

    for (const auto& row : ToneEditorLayout::popUps())
    {
        if (auto* popUp = row.popUp (*this))
        {
            popUp->setName (row.name);
            popUp->setBounds (getLocalBounds());
            popUp->panel.setBounds (row.panel);
            addChildComponent (popUp);
        }
    }
}

void QeloToneAudioProcessorEditor::addSliderValueEditor (QeloSlider& slider, int x, int y, const juce::String& spriteName, int textOffsetY)
{
    slider.createValueEditor (x, y, spriteName);
    if (auto* valueEditor = slider.getValueEditor())
    {
        auto& field = valueEditor->getValueText();
        field.setBounds (field.getBounds());
        valueEditor->offsetEditorY (textOffsetY);
    }
}

void QeloToneAudioProcessorEditor::addEqPointValueEditor (EQCurveView::PointEditor& point, int x, int y, const juce::String& spriteName)
{
    // The point owns its editor. If the curve view already has a parent, the editor joins it now;
    // otherwise parentHierarchyChanged moves it there later.
    point.valueEditor = std::make_unique<ValueEditor>();
    auto& valueEditor = *point.valueEditor;
    valueEditor.setSprite (spriteName);
    valueEditor.setTopLeftPosition (x, y);

    // Uses the curve view's undo manager, so typed values undo alongside drags.
    auto* undo = point.owner != nullptr ? point.owner->getUndoManager() : nullptr;
    valueEditor.setParameter (dynamic_cast<juce::RangedAudioParameter*> (point.parameter), undo);
    if (point.mapper != nullptr && point.mappedParameter != nullptr)
        valueEditor.setMappedParameter (point.mapper, dynamic_cast<juce::RangedAudioParameter*> (point.mappedParameter));

    if (auto* parent = point.owner != nullptr ? point.owner->getParentComponent() : nullptr)
        parent->addChildComponent (valueEditor);

    auto& field = valueEditor.getValueText();
    field.setBounds (field.getBounds());
}

void QeloToneAudioProcessorEditor::addTooltip (const juce::String& imageName, int x, int y, const juce::Array<juce::Component*>& targets)
{
    // tooltips owns each Tooltip; it starts hidden.
    auto* tooltip = tooltips.add (new Tooltip());
    tooltip->setImage (imageName);
    // Two images of the artwork reach 2 pixels past the editor's right edge from where the
    // layout puts them: every tooltip is moved inside the editor.
    tooltip->setBounds (tooltip->getBounds().withPosition (x, y).constrainedWithin (getLocalBounds()));
    for (auto* target : targets)
        tooltip->attachTo (target);
    addChildComponent (tooltip);
}

//==============================================================================
void QeloToneAudioProcessorEditor::layoutComponents()
{
    IndividualAudioProcessorEditor::layoutComponents();

    // The name and its modified mark end before the chevron the artwork draws in the bar.
    presetName.setArrow (ToneEditorLayout::presetArrow - presetName.getPosition());

    // The reference rectangle is in editor coordinates, like the view's bounds, so their
    // difference places the points.
    eqCurveView.setGeometry (EQCurveView::geometryFromReference (eqCurveView.getBounds(), eqCurveViewReferencePoints));
    for (int i = 0; i < 3; ++i)
        eqCurveView.sliderValueEditors[(size_t) i] = eqSlider[i].getValueEditor();

    // The spectrum lies right behind the curve, in the same place.
    eqFFTDisplayComponent.setBounds (eqCurveView.getBounds());
    if (auto* analyser = toneProcessor.eqFFTDisplay)
        analyser->setDisplayArea (eqCurveView.getFrequencyRange(), eqFFTDisplayComponent.getLocalBounds().toFloat());
    // Inserting at the curve view's index pushes the curve view one step up, so the spectrum draws
    // behind it.
    addAndMakeVisible (eqFFTDisplayComponent, getIndexOfChildComponent (&eqCurveView));

    // The filter handles' value boxes show and take the cutoff in Hz.
    const std::tuple<SpriteHorizontalSlider*, tqfx::ParamMapper*, tqfx::IIRFilter*> filters[] = {
        { &hpfSlider, toneProcessor.toneHPFParamMapper, toneProcessor.tonePreHPF },
        { &lpfSlider, toneProcessor.toneLPFParamMapper, toneProcessor.tonePreLPF },
    };
    for (auto [slider, mapper, filter] : filters)
    {
        if (auto* valueEditor = slider->getValueEditor(); valueEditor != nullptr && mapper != nullptr && filter != nullptr)
        {
            // The value box now shows and takes the filter's cutoff through the mapper, and its
            // text is refreshed at once.
            valueEditor->setMappedParameter (mapper, filter->cutoff);
            valueEditor->getValueText().updateText();
        }
        setFilterSliderGeometry (*slider);
        slider->thumbOnlyHitTest = true;
    }
    // The low-pass handle uses its frames in reverse order.
    lpfSlider.invertFrames = true;
    lpfSlider.updateFrame();

    for (auto* fader : { &eqSlider[0], &eqSlider[1], &eqSlider[2], &airSlider })
        fader->setTrack (8, 127, 20, 20);

    // Keeps the glow matched to the current exciter gain after every layout.
    updateAirGlow();
}

void QeloToneAudioProcessorEditor::setFilterSliderGeometry (SpriteHorizontalSlider& slider)
{
    slider.setTrack (42, 300, 16, 34);
}

//==============================================================================
void QeloToneAudioProcessorEditor::updateAirGlow()
{
    auto& air = *toneProcessor.toneExciterGain;
    // The glow reaches only 0.8 at full gain. Half of the gain range gives 0.4, stored as byte
    // 102.
    airGlow.setOpacity (0.8f * air.convertTo0to1 (air.get()));
}

void QeloToneAudioProcessorEditor::updateSpectrumVisibility()
{
    eqFFTDisplayComponent.setVisible (eqFFTDisplayButton.getToggleState());
}

void QeloToneAudioProcessorEditor::setPoweredOff (bool isOff)
{
    IndividualAudioProcessorEditor::setPoweredOff (isOff);

    // Column 1 holds the powered-off frames for every state, and each slider is disabled too.
    const auto column = isOff ? 1 : 0;
    for (SpriteSlider* slider : { static_cast<SpriteSlider*> (&eqSlider[0]), static_cast<SpriteSlider*> (&eqSlider[1]),
                                  static_cast<SpriteSlider*> (&eqSlider[2]), static_cast<SpriteSlider*> (&airSlider),
                                  static_cast<SpriteSlider*> (&hpfSlider), static_cast<SpriteSlider*> (&lpfSlider) })
    {
        slider->normalColumn = column;
        slider->hoverColumn = column;
        slider->dragColumn = column;
        slider->updateFrame();
        slider->setEnabled (! isOff);
    }

    eqFFTDisplayComponent.setEnabled (! isOff);
    eqFFTDisplayButton.setEnabled (! isOff);
}

void QeloToneAudioProcessorEditor::parameterValueChanged (int parameterIndex, float newValue)
{
    IndividualAudioProcessorEditor::parameterValueChanged (parameterIndex, newValue);

    // Only the exciter gain affects the glow.
    if (parameterIndex == toneProcessor.toneExciterGain->getParameterIndex())
        airGlowUpdate.runHereOrRequest();
}
