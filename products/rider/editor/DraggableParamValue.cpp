/*
 * Shows a parameter as drawn value text with an optional label, coloured by one of four states (0
 * idle, 1 hover, 2 held, 3 disabled), and can be dragged like a rotary slider. The mouse handlers
 * keep mouseOver and buttonHeld up to date, mirror them onto a linked sprite's row, and repaint. A
 * double click shows a hidden text field bound to the same parameter for typing, and the field
 * hides again once focus leaves the component. layOutText places value and label within textArea,
 * or the whole bounds, by justification, and paint draws them from that placement.
 */
#include "DraggableParamValue.h"

DraggableParamValue::DraggableParamValue()
    : QeloSlider (juce::Slider::RotaryHorizontalVerticalDrag)
{
    valueText.setJustification (justification);
    // Typed text uses the held colour; setStateColour keeps the two in step.
    valueText.setTextColour (juce::TextEditor::textColourId, stateColours[2]);
    valueText.setColour (juce::TextEditor::highlightColourId, juce::Colour (0xff44c7ff));
    valueText.setTextColour (juce::TextEditor::highlightedTextColourId, juce::Colour (0xff000000));
    valueText.setColour (juce::CaretComponent::caretColourId, juce::Colour (0xff44c7ff));
    valueText.setIndents (0, 0);
    // Added hidden, so it shows only on a double click.
    addChildComponent (valueText);
}

void DraggableParamValue::setParameter (juce::RangedAudioParameter* newParameter, juce::UndoManager* newUndoManager)
{
    QeloSlider::setParameter (newParameter, newUndoManager);
    // Slider and text field share the parameter and undo manager, so either one edits the same
    // value.
    valueText.setParameter (newParameter, newUndoManager);
}

void DraggableParamValue::setJustification (int flags)
{
    justification = juce::Justification (flags);
    valueText.setJustification (justification);
    repaint();
}

void DraggableParamValue::setTextArea (juce::Rectangle<int> area)
{
    textArea = area;
    // jmax keeps the width from going negative for an empty area.
    valueText.setBounds (area.getX(), area.getY(), juce::jmax (0, area.getWidth() + 2), area.getHeight());
    repaint();
}

void DraggableParamValue::setStateColour (int state, juce::Colour colour)
{
    // Only states 0 to 3 have colours; anything else is ignored.
    if (state < 0 || state > 3)
        return;

    stateColours[state] = colour;

    if (state == 2)
        valueText.setTextColour (juce::TextEditor::textColourId, colour);

    repaint();
}

void DraggableParamValue::setLinkedSprite (SpriteComponent* sprite)
{
    linkedSprite = sprite;
    updateHover();
}

int DraggableParamValue::getState() const
{
    // Disabled wins over held and held over hover: a disabled value that is held reports 3.
    if (! isEnabled())
        return 3;
    if (buttonHeld)
        return 2;
    if (mouseOver)
        return 1;
    return 0;
}

void DraggableParamValue::updateHover()
{
    if (linkedSprite == nullptr)
        return;

    // The label follows the pointer states only; a disabled value leaves it as it is.
    const auto state = buttonHeld ? 2 : mouseOver ? 1
                                                  : 0;
    // The sprite's frame row follows the state, always in column 0.
    linkedSprite->setFrameColumnRow (0, state);
}

//==============================================================================
void DraggableParamValue::resized()
{
    QeloSlider::resized();

    // With no text area set, the field covers the whole component; otherwise setTextArea has
    // already placed it.
    if (textArea.isEmpty())
        valueText.setBounds (0, 0, juce::jmax (0, getWidth() + 2), getHeight());
}

void DraggableParamValue::mouseEnter (const juce::MouseEvent& e)
{
    QeloSlider::mouseEnter (e);
    mouseOver = true;
    updateHover();
    repaint();
}

void DraggableParamValue::mouseExit (const juce::MouseEvent& e)
{
    QeloSlider::mouseExit (e);
    mouseOver = false;
    updateHover();
    repaint();
}

void DraggableParamValue::mouseDown (const juce::MouseEvent& e)
{
    // The base class handles the drag first; then the held state, the sprite and the paint follow.
    QeloSlider::mouseDown (e);
    buttonHeld = true;
    updateHover();
    repaint();
}

void DraggableParamValue::mouseUp (const juce::MouseEvent& e)
{
    QeloSlider::mouseUp (e);
    buttonHeld = false;
    updateHover();
    repaint();
}

void DraggableParamValue::mouseDoubleClick (const juce::MouseEvent&)
{
    // Typing instead of the slider's return to the default value.
    if (! isEnabled())
        return;

    // The field takes the current value before it shows, and selecting it all lets typing replace
    // it.
    valueText.updateText();
    valueText.setVisible (true);
    valueText.grabKeyboardFocus();
    valueText.selectAll();
}

void DraggableParamValue::focusOfChildComponentChanged (juce::Component::FocusChangeType)
{
    // Checks the children too, so the field stays up while it has focus and hides once focus
    // leaves both.
    if (! hasKeyboardFocus (true))
        valueText.setVisible (false);

    repaint();
}

void DraggableParamValue::enablementChanged()
{
    QeloSlider::enablementChanged();
    repaint();
}

//==============================================================================
juce::TextLayout DraggableParamValue::layout (const juce::String& text, const juce::Font& font, juce::Colour colour) const
{
    juce::AttributedString string;
    string.append (text, font, colour);

    juce::TextLayout result;
    // A very wide layout keeps the text on one line.
    result.createLayout (string, 10000.0f, 10000000.0f);
    return result;
}

DraggableParamValue::TextPlacement DraggableParamValue::layOutText() const
{
    // With no parameter there is nothing to place, and both boxes are empty.
    if (parameter == nullptr)
        return {};

    const auto colour = getStateColour (getState());
    const auto value = layout (parameter->getCurrentValueAsText(), valueFont, colour);
    const auto label = showLabel ? layout ((spaceBeforeLabel ? " " : "") + parameter->getLabel(), labelFont, colour) : juce::TextLayout();

    // An area with zero width or height falls back to the whole component.
    const auto area = textArea.getWidth() > 0 && textArea.getHeight() > 0 ? textArea.toFloat() : getLocalBounds().toFloat();

    // The label's first baseline meets the value's.
    const auto m = value.getNumLines() > 0 && label.getNumLines() > 0 ? value.getLine (0).ascent - label.getLine (0).ascent : 0.0f;

    const auto vw = value.getWidth(), vh = value.getHeight(), lw = label.getWidth(), lh = label.getHeight();
    const auto hasValue = vw > 0.0f && vh > 0.0f, hasLabel = lw > 0.0f && lh > 0.0f;

    float W = 0.0f, H = 0.0f;
    if (hasValue && hasLabel)
    {
        W = vw + lw;
        // H spans both boxes: ascents of 20 and 12 give m = 8, so the label sits 8 lower and H =
        // max(lh + 8, vh).
        H = juce::jmax (lh + m, vh) - juce::jmin (m, 0.0f);
    }
    else if (hasValue)
    {
        W = vw;
        H = vh;
    }
    else if (hasLabel)
    {
        W = lw;
        H = lh;
    }

    auto x = area.getX(), y = area.getY();

    // Without centre or right flags, x stays at the area's left; top is likewise the default for
    // y.
    if (justification.testFlags (juce::Justification::horizontallyCentred))
        x += (area.getWidth() - W) / 2.0f;
    else if (justification.testFlags (juce::Justification::right))
        x += area.getWidth() - W;

    if (justification.testFlags (juce::Justification::verticallyCentred))
        y += (area.getHeight() - H) / 2.0f;
    else if (justification.testFlags (juce::Justification::bottom))
        y += area.getHeight() - H;

    // The label starts right after the value, moved down by m to share its baseline.
    return { { x, y, vw, vh }, { x + vw, y + m, lw, lh } };
}

void DraggableParamValue::paint (juce::Graphics& g)
{
    // Nothing is drawn while the text field is showing, so the two never overlap.
    if (parameter == nullptr || valueText.isVisible())
        return;

    const auto colour = getStateColour (getState());
    const auto placement = layOutText();

    // Laid out again with the same text, font and colour that layOutText measured, so the text
    // fits the boxes it placed.
    layout (parameter->getCurrentValueAsText(), valueFont, colour).draw (g, placement.value);

    if (showLabel)
        layout ((spaceBeforeLabel ? " " : "") + parameter->getLabel(), labelFont, colour).draw (g, placement.label);
}
