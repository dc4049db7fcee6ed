/*
 * Binds a juce::Slider to one RangedAudioParameter in both directions. User moves go from
 * valueChanged to the parameter, as a ChangeParameterAction when an undo manager is set, inside
 * change gestures counted by gestureDepth. Parameter changes come back through the listener and a
 * PolledUpdate, which sets the slider on the message thread without notification. The value pop-up
 * lives in the slider's parent, shows on press and starts its hide timer on release. The six
 * juce::Value properties restyle the slider only after attachUIProperties.
 */
#include "QeloSlider.h"

#include <processor/ChangeParameterAction.h>

namespace
{
bool isRotaryStyle (juce::Slider::SliderStyle style)
{
    return style == juce::Slider::Rotary || style == juce::Slider::RotaryHorizontalDrag || style == juce::Slider::RotaryVerticalDrag || style == juce::Slider::RotaryHorizontalVerticalDrag;
}
} // namespace

QeloSlider::QeloSlider (juce::Slider::SliderStyle style)
    : automationUpdate ([this]
                        { followParameter(); })
{
    // The range is 0 to 1 with no step, the same normalised scale as the parameter's getValue.
    setRange (0.0, 1.0, 0.0);
    setSliderStyle (style);
    setTextBoxStyle (juce::Slider::NoTextBox, true, 0, 0);

    if (isRotaryStyle (style))
        setMouseDragSensitivity (rotaryDragDistance);

    // Velocity mode starts off, so an ordinary drag is linear.
    setVelocityParameters (0.339, 0.036);
    setVelocityBasedMode (false);
}

QeloSlider::~QeloSlider()
{
    if (parameter != nullptr)
        parameter->removeListener (this);
}

void QeloSlider::setVelocityParameters (double sensitivity, double offset)
{
    // A threshold of 1 pixel, and the mode swaps only while Ctrl is held.
    setVelocityModeParameters (sensitivity, 1, offset, true, juce::ModifierKeys::ctrlModifier);
}

void QeloSlider::setParameter (juce::RangedAudioParameter* newParameter, juce::UndoManager* newUndoManager)
{
    undoManager = newUndoManager;

    // Before switching, the old parameter loses this listener and any open gesture is ended, so
    // the host is not left inside a gesture.
    if (parameter != nullptr)
    {
        parameter->removeListener (this);
        setDoubleClickReturnValue (false, 0.5);

        if (gestureDepth > 0)
            parameter->endChangeGesture();
    }

    parameter = newParameter;
    // Reset so that a drag begun on the old parameter cannot end a gesture on the new one.
    gestureDepth = 0;

    if (parameter != nullptr)
    {
        parameter->addListener (this);
        // The async notification reaches valueChanged later, where a value already equal to the
        // parameter's returns without an undo step.
        setValue (parameter->getValue(), juce::sendNotificationAsync);
        setDoubleClickReturnValue (true, parameter->getDefaultValue());
    }

    if (valueEditor != nullptr)
        valueEditor->setParameter (parameter, undoManager);

    // Also when the value did not change: a sprite slider's frame must match its settings.
    refresh();
}

void QeloSlider::createValueEditor (int x, int y, const juce::String& spriteName)
{
    valueEditor = std::make_unique<ValueEditor>();
    valueEditor->setSprite (spriteName);
    valueEditor->setTopLeftPosition (x, y);

    if (parameter != nullptr)
        valueEditor->setParameter (parameter, undoManager);

    if (auto* parent = getParentComponent())
        parent->addChildComponent (*valueEditor);
}

void QeloSlider::startedDragging()
{
    if (parameter == nullptr)
        return;

    // A double-click starts a second drag inside the press's own: the host sees one gesture.
    if (gestureDepth++ == 0)
        parameter->beginChangeGesture();

    // Each drag opens a new transaction, so all the actions performed during it undo together.
    if (undoManager != nullptr)
        undoManager->beginNewTransaction ("Slider change " + parameter->getName (1000));
}

void QeloSlider::stoppedDragging()
{
    // Only the end of the outermost drag ends the gesture, and a stop without a start never drives
    // the depth below 0.
    if (parameter != nullptr && gestureDepth > 0 && --gestureDepth == 0)
        parameter->endChangeGesture();
}

void QeloSlider::valueChanged()
{
    if (parameter == nullptr)
        return;

    const auto value = (float) getValue();

    // A value equal to the parameter's makes no action and no host notification.
    if (value == parameter->getValue())
        return;

    if (undoManager != nullptr)
        undoManager->perform (new ChangeParameterAction (*parameter, value));
    else
        parameter->setValueNotifyingHost (value);
}

void QeloSlider::parameterValueChanged (int, float)
{
    // Host automation may arrive on the audio thread: there only a flag is raised.
    automationUpdate.runHereOrRequest();
}

void QeloSlider::followParameter()
{
    if (parameter == nullptr)
        return;

    // dontSendNotification keeps automation out of valueChanged, so it adds no undo step and is
    // not sent back to the host.
    setValue (parameter->getValue(), juce::dontSendNotification);
    refresh();
}

void QeloSlider::mouseDown (const juce::MouseEvent& e)
{
    juce::Slider::mouseDown (e);

    if (valueEditor != nullptr)
        valueEditor->show();
}

void QeloSlider::mouseUp (const juce::MouseEvent& e)
{
    juce::Slider::mouseUp (e);

    if (valueEditor != nullptr)
        valueEditor->startHideTimer();
}

void QeloSlider::parentHierarchyChanged()
{
    juce::Slider::parentHierarchyChanged();

    // Moves the pop-up along when the slider gets a new parent, so its (x, y) stay in the slider's
    // parent's coordinates.
    if (auto* parent = getParentComponent(); parent != nullptr && valueEditor != nullptr && valueEditor->getParentComponent() != parent)
        parent->addChildComponent (*valueEditor);
}

//==============================================================================
void QeloSlider::attachUIProperties()
{
    for (auto* v : { &styleProperty, &skewProperty, &symmetricSkewProperty, &dragDistanceProperty,
                     &velocitySensitivityProperty, &velocityOffsetProperty })
        v->addListener (this);
}

void QeloSlider::valueChanged (juce::Value& v)
{
    if (v.refersToSameSourceAs (styleProperty))
    {
        setSliderStyle ((juce::Slider::SliderStyle) (int) styleProperty.getValue());
    }
    else if (v.refersToSameSourceAs (skewProperty) || v.refersToSameSourceAs (symmetricSkewProperty))
    {
        const auto skew = (double) skewProperty.getValue();
        // A skew of 0 or less is ignored and the last skew stays; the repaint happens either way.
        if (skew > 0.0)
            setSkewFactor (skew, (bool) symmetricSkewProperty.getValue());
        repaint();
    }
    else if (v.refersToSameSourceAs (dragDistanceProperty))
    {
        // A drag distance below 1 is raised to 1.
        setMouseDragSensitivity (juce::jmax (1, (int) dragDistanceProperty.getValue()));
    }
    else if (v.refersToSameSourceAs (velocitySensitivityProperty) || v.refersToSameSourceAs (velocityOffsetProperty))
    {
        setVelocityParameters ((double) velocitySensitivityProperty.getValue(), (double) velocityOffsetProperty.getValue());
    }
}
