/*
 * Runs the value pop-up's show and hide cycle and paints its sprite background. show fades it in
 * and cancels any pending hide. startHideTimer arms a timer that fires once and fades the pop-up
 * out unless keyboard focus is inside it. Focus moving in or out of the field stops or restarts
 * that timer. The parameter bindings are passed straight on to the field.
 */
#include "ValueEditor.h"

#include "GraphicsResource.h"

ValueEditor::ValueEditor()
{
    setSprite ("value-editor");
    addAndMakeVisible (valueText);
}

void ValueEditor::setSprite (const juce::String& name)
{
    spriteName = name;
    // The whole image, not one frame, sets the size, because the background is a single picture.
    const auto bounds = GraphicsResource::getInstance()->getImageBounds (name);
    setBounds (getX(), getY(), bounds.getWidth(), bounds.getHeight());
    // The width is floored at 0, so a small or missing sprite never gives the field a negative
    // size.
    valueText.setBounds (4, 3, juce::jmax (0, getWidth() - 10), 18);
    repaint();
}

void ValueEditor::setParameter (juce::RangedAudioParameter* parameter, juce::UndoManager* undoManager)
{
    valueText.setParameter (parameter, undoManager);
}

void ValueEditor::setMappedParameter (tqfx::ParamMapper* mapper, juce::RangedAudioParameter* mappedParameter)
{
    valueText.setMappedParameter (mapper, mappedParameter);
}

void ValueEditor::offsetEditorY (int dy)
{
    valueText.setTopLeftPosition (valueText.getX(), valueText.getY() + dy);
}

void ValueEditor::show()
{
    // Stopping the timer first keeps a pending hide from fading out an editor that was just
    // pressed again.
    stopTimer();

    if (! isVisible())
    {
        setAlpha (0.0f);
        setVisible (true);
        juce::Desktop::getInstance().getAnimator().animateComponent (this, getBounds(), 1.0f, fadeMilliseconds, false, 1.0, 1.0);
    }
}

void ValueEditor::startHideTimer()
{
    startTimer (hideDelayMilliseconds);
}

void ValueEditor::timerCallback()
{
    // The timer is stopped on its first tick, so the hide check runs once per arming.
    stopTimer();

    auto* focused = juce::Component::getCurrentlyFocusedComponent();
    // Focus on the editor itself or on any of its descendants keeps it open.
    const auto focusInside = focused != nullptr && (focused == this || isParentOf (focused));

    if (isVisible() && ! focusInside)
        juce::Desktop::getInstance().getAnimator().fadeOut (this, fadeMilliseconds);
}

void ValueEditor::focusOfChildComponentChanged (juce::Component::FocusChangeType)
{
    // Focus arriving inside cancels the hide, and focus leaving re-arms it, so the editor fades
    // 1500 ms after the field loses focus.
    if (hasKeyboardFocus (true))
        stopTimer();
    else
        startHideTimer();
}

void ValueEditor::paint (juce::Graphics& g)
{
    if (spriteName.isEmpty() || g.getClipBounds().isEmpty())
        return;

    const auto& image = GraphicsResource::getInstance()->getImage (spriteName, g);

    if (image.isValid())
        g.drawImage (image, getLocalBounds().toFloat(), juce::RectanglePlacement::stretchToFit);
}
