/*
 * Keeps a text field in step with a parameter or, when a mapper is set, with the node parameter it
 * drives, and turns typed text back into a normalised value of the primary parameter. Listener
 * callbacks only request an update through PolledUpdate, which later calls updateText. Typed text
 * is committed on return or focus loss: refuses filters non-finite numbers, typedValue parses and
 * maps back, and commitText clamps, skips unchanged values and applies the change through the undo
 * manager when one is set. Mouse, focus and enablement events recompute the state index that picks
 * the alpha.
 */
#include "EditableParamValue.h"

#include "GraphicsResource.h"

#include <processor/ChangeParameterAction.h>
#include <processor/ValueTexts.h>
#include <tqfx/ParamMapper.h>

#include <cmath>
#include <limits>

EditableParamValue::EditableParamValue()
    : textUpdate ([this]
                  { updateText(); })
{
    // The text uses the whole field: JUCE's default indents took 4 of a 31-pixel trim box.
    setBorder (juce::BorderSize<int> (0));
    setIndents (0, 0);
    setJustification (juce::Justification::centredTop);

    setColour (juce::TextEditor::backgroundColourId, juce::Colour (0x00000000));
    setColour (juce::TextEditor::textColourId, juce::Colour (0xffa3a6b5));
    setColour (juce::TextEditor::highlightColourId, juce::Colour (0xff4a4d61));
    setColour (juce::TextEditor::highlightedTextColourId, juce::Colour (0xffa3a6b5));
    setColour (juce::TextEditor::outlineColourId, juce::Colour (0x00000000));
    setColour (juce::TextEditor::focusedOutlineColourId, juce::Colour (0x00000000));
    setColour (juce::TextEditor::shadowColourId, juce::Colour (0x00000000));
    setColour (juce::CaretComponent::caretColourId, juce::Colour (0xff4a4d61));

    setFont (GraphicsResource::getInstance()->getFont (2).withPointHeight (11.0f).withExtraKerningFactor (0.07f));
    updateState();
}

EditableParamValue::~EditableParamValue()
{
    // Both listeners are removed so neither parameter calls back into a deleted field.
    if (parameter != nullptr)
        parameter->removeListener (this);
    if (mappedParameter != nullptr)
        mappedParameter->removeListener (this);
}

void EditableParamValue::setParameter (juce::RangedAudioParameter* newParameter, juce::UndoManager* newUndoManager)
{
    // The old parameter is unregistered first, so the field listens to one primary parameter at a
    // time.
    if (parameter != nullptr)
        parameter->removeListener (this);

    parameter = newParameter;
    undoManager = newUndoManager;

    if (parameter != nullptr)
        parameter->addListener (this);

    // Refreshes at once instead of waiting for the next value change.
    updateText();
}

void EditableParamValue::setMappedParameter (tqfx::ParamMapper* newMapper, juce::RangedAudioParameter* newMappedParameter)
{
    if (mappedParameter != nullptr)
        mappedParameter->removeListener (this);

    mapper = newMapper;
    // A null mapped parameter makes the field show the primary parameter again.
    mappedParameter = newMappedParameter;

    if (mappedParameter != nullptr)
        mappedParameter->addListener (this);

    updateText();
}

void EditableParamValue::parameterValueChanged (int, float)
{
    // Any thread, the audio thread included: the text is rewritten later on the message thread.
    textUpdate.request();
}

void EditableParamValue::updateText()
{
    auto* shown = mappedParameter != nullptr ? mappedParameter : parameter;

    if (shown == nullptr)
    {
        setText ({}, true);
        return;
    }

    // getValue is normalised, so convertFrom0to1 gives valueToText the value in range units; 1000
    // is the maximum text length.
    auto text = valueToText != nullptr ? valueToText (shown->convertFrom0to1 (shown->getValue()), 1000)
                                       : shown->getCurrentValueAsText();

    // With spaceBeforeLabel, "-3.0" becomes "-3.0 dB"; without it, "-3.0dB".
    if (showLabel)
        text << (spaceBeforeLabel ? " " : "") << shown->getLabel();

    setText (text, true);
    showFromStart();
}

void EditableParamValue::showFromStart()
{
    // While focused the user is typing, and moving the caret would disturb the edit.
    if (hasKeyboardFocus (false))
        return;

    // JUCE's editor scrolls to keep the caret (at the end of a new text) in view, up to 8 pixels
    // even for a text that fits: that cut the minus off "-3.0 dB". Shown rather than typed in,
    // the text stays where its justification puts it.
    setCaretPosition (0);
    scrollEditorToPositionCaret (getCaretRectangleForCharIndex (0).getX() + getLeftIndent(), 0);
}

bool EditableParamValue::approximatelyEqual (float a, float b)
{
    // NaN never matches anything, and infinity matches only the same infinity.
    if (! std::isfinite (a) || ! std::isfinite (b))
        return a == b;

    const auto difference = std::abs (a - b);
    // 1.0 and the next float, 1.0000001, differ by one epsilon and compare equal; near zero the
    // absolute bound makes 0 and 1e-39 equal.
    return difference <= std::numeric_limits<float>::min() || difference <= std::numeric_limits<float>::epsilon() * std::max (std::abs (a), std::abs (b));
}

float EditableParamValue::typedValue (const juce::String& text) const
{
    // In the mapped case the text is in the node's units; each step passes NaN or infinity
    // straight through so commitText refuses it.
    if (mappedParameter != nullptr)
    {
        // Without a mapper the node value cannot be mapped back, so the text is refused.
        if (mapper == nullptr)
            return std::numeric_limits<float>::quiet_NaN();

        const auto plain = textToValue != nullptr ? textToValue (text)
                                                  : mappedParameter->convertFrom0to1 (mappedParameter->getValueForText (text));
        if (! std::isfinite (plain))
            return plain;

        const auto source = mapper->inverseMapValue (plain, mappedParameter);
        if (! std::isfinite (source))
            return source;

        // Relies on commitText having checked the primary parameter for null.
        return parameter->convertTo0to1 (source);
    }

    if (textToValue != nullptr)
    {
        const auto plain = textToValue (text);
        return std::isfinite (plain) ? parameter->convertTo0to1 (plain) : plain;
    }

    // The parameter's own parser already returns a normalised value.
    return parameter->getValueForText (text);
}

bool EditableParamValue::refuses (const juce::String& text) const
{
    // Only text that starts with a non-finite number is refused.
    if (! startsWithNonFiniteNumber (text))
        return false;

    // In decibels "-inf" is silence, the text the field shows there.
    const auto* shown = mappedParameter != nullptr ? mappedParameter : parameter;
    // "-inf" passes only on a field labelled "dB"; "inf", or "-inf" on a field with another label,
    // is refused.
    return ! (tqfx::isMinusInfinityText (text) && shown->getLabel() == "dB");
}

void EditableParamValue::commitText()
{
    if (parameter == nullptr)
        return;

    // A non-finite number ("nan", "inf", "1e999") is refused before any parser reads it: the
    // decibel parser reads "nan" as silence.
    const auto text = getText();
    // A refused text becomes NaN so it takes the same path as a failed parse.
    auto value = refuses (text) ? std::numeric_limits<float>::quiet_NaN() : typedValue (text);

    // Refused, the field shows the value again rather than the typed text.
    if (! std::isfinite (value))
    {
        updateText();
        return;
    }

    // A typed value that normalises to 1.3 is applied as 1.0.
    value = juce::jlimit (0.0f, 1.0f, value);

    // Nothing to change: the typed text stays until the next update.
    if (approximatelyEqual (value, parameter->getValue()))
        return;

    if (undoManager != nullptr)
    {
        // Each commit is its own transaction, so one undo reverts one typed value.
        undoManager->beginNewTransaction ("EditableParamValue change " + parameter->getName (1000));
        undoManager->perform (new ChangeParameterAction (*parameter, value));
    }
    else
    {
        // Without an undo manager the value goes straight to the parameter and the host.
        parameter->setValueNotifyingHost (value);
    }
}

void EditableParamValue::setStateAlpha (int stateIndex, float alpha)
{
    // Indices outside 0 to 3 are ignored.
    if (stateIndex < 0 || stateIndex > 3)
        return;

    stateAlphas[stateIndex] = alpha;

    // A state that is not current takes its alpha at the next updateState.
    if (stateIndex == state)
        setAlpha (alpha);
}

void EditableParamValue::setTextColour (int colourId, juce::Colour colour)
{
    setColour (colourId, colour);
    // Clearing and rewriting the text shows it again after the colour change.
    clear();
    updateText();
}

void EditableParamValue::updateState()
{
    // Disabled outranks focus, and focus outranks mouse over.
    if (! isEnabled())
        state = 3;
    else if (hasKeyboardFocus (false))
        state = 2;
    else if (isMouseOver (false))
        state = 1;
    else
        state = 0;

    setAlpha (stateAlphas[state]);
}

//==============================================================================
void EditableParamValue::returnPressed()
{
    // Giving away focus then runs focusLost, which commits the same text again.
    commitText();
    giveAwayKeyboardFocus();
}

void EditableParamValue::focusGained (juce::Component::FocusChangeType cause)
{
    juce::TextEditor::focusGained (cause);
    updateState();
}

void EditableParamValue::focusLost (juce::Component::FocusChangeType cause)
{
    juce::TextEditor::focusLost (cause);
    updateState();
    // Clicking elsewhere applies the typed text just as return does; the state is updated first so
    // the alpha leaves the focused state.
    commitText();
    showFromStart();
}

void EditableParamValue::resized()
{
    juce::TextEditor::resized();
    showFromStart();
}

void EditableParamValue::mouseEnter (const juce::MouseEvent& e)
{
    juce::TextEditor::mouseEnter (e);
    updateState();
}

void EditableParamValue::mouseExit (const juce::MouseEvent& e)
{
    juce::TextEditor::mouseExit (e);
    updateState();
}

void EditableParamValue::enablementChanged()
{
    juce::TextEditor::enablementChanged();
    updateState();
}
