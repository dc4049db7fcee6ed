/*
 * Draws and drives a strip of three handles (target, maximum gain and minimum gain), placing their
 * rows with RiderScale::lineRows from the three processor parameters. updateHandlePositions
 * recomputes every line rectangle, handle rectangle and value text; it runs on resize and, through
 * positionUpdate, after any change to a listened parameter, and paint only reads what it stored. A
 * press picks a handle with hitTestHandle and opens a change gesture and an undo transaction. Each
 * drag turns the vertical distance from dragOrigin into decibels, then a gain, and writes it;
 * mouseUp closes the gesture. A double-click shows that handle's EditableParamValue over it, and a
 * focus change hides it again.
 */
#include "RiderSliders.h"

#include "RiderDisplay.h"
#include "RiderScale.h"

#include <processor/ChangeParameterAction.h>
#include <rider/OmbrelAudioProcessor.h>
#include <ui/GraphicsResource.h>

#include <cmath>

// The three value editors are added hidden by addChildComponent and bound to their parameters. The
// strip listens to all three parameters until the destructor removes it, so the processor must
// outlive this component.
RiderSliders::RiderSliders (OmbrelAudioProcessor& p, juce::UndoManager* um)
    : processor (p)
    , undoManager (um)
    , font (GraphicsResource::getInstance()->getFont (2).withPointHeight (10.0f).withExtraKerningFactor (0.05f))
    , positionUpdate ([this]
                      { updateHandlePositions(); })
{
    setWantsKeyboardFocus (true);

    for (auto handle : { minimumHandle, maximumHandle, targetHandle })
    {
        auto& editor = getValueEditor (handle);
        // The target field takes the target colour, and the two gain fields share the range
        // colour.
        const juce::Colour textColour (handle == targetHandle ? targetColour : rangeColour);

        editor.setFont (font);
        editor.setTextColour (juce::TextEditor::textColourId, textColour);
        editor.setColour (juce::CaretComponent::caretColourId, textColour);
        editor.setColour (juce::TextEditor::highlightColourId, juce::Colour (0xffffffff));
        editor.setTextColour (juce::TextEditor::highlightedTextColourId, juce::Colour (0xff000000));
        editor.showLabel = handle == targetHandle;
        editor.setParameter (parameterOf (handle), undoManager);
        editor.setJustification (juce::Justification::centred);
        addChildComponent (editor);
    }

    // These are the three parameters lineRows reads; a change to any of them reaches
    // parameterValueChanged and so moves the handles.
    processor.minGain->addListener (this);
    processor.maxGain->addListener (this);
    processor.targetLevel->addListener (this);
}

RiderSliders::~RiderSliders()
{
    processor.minGain->removeListener (this);
    processor.maxGain->removeListener (this);
    processor.targetLevel->removeListener (this);
}

// Maps a handle to its parameter. none or any other value gives null, which mouseDown uses to
// ignore a press that missed every handle.
juce::RangedAudioParameter* RiderSliders::parameterOf (int handle) const
{
    switch (handle)
    {
        case minimumHandle:
            return processor.minGain;
        case maximumHandle:
            return processor.maxGain;
        case targetHandle:
            return processor.targetLevel;
        default:
            return nullptr;
    }
}

// Any value other than minimum or maximum, none included, yields the target editor, so callers
// must pass a real handle.
EditableParamValue& RiderSliders::getValueEditor (int handle)
{
    return handle == minimumHandle ? minValueEditor : handle == maximumHandle ? maxValueEditor
                                                                              : targetValueEditor;
}

// none or any unknown value gives an empty rectangle, which contains no point.
juce::Rectangle<int> RiderSliders::getHandleBounds (int handle) const
{
    return handle == minimumHandle ? minHandleBounds : handle == maximumHandle ? maxHandleBounds
                                                   : handle == targetHandle    ? targetHandleBounds
                                                                               : juce::Rectangle<int>();
}

juce::Rectangle<int> RiderSliders::getLineBounds (int handle) const
{
    return handle == minimumHandle ? minLineBounds : handle == maximumHandle ? maxLineBounds
                                                 : handle == targetHandle    ? targetLineBounds
                                                                             : juce::Rectangle<int>();
}

//==============================================================================
void RiderSliders::parameterValueChanged (int, float)
{
    // Host automation arrives on the audio thread: there only a flag is raised.
    positionUpdate.runHereOrRequest();
}

void RiderSliders::resized()
{
    updateHandlePositions();
}

void RiderSliders::updateHandlePositions()
{
    const auto rows = RiderScale::lineRows (processor.targetLevel->get(), processor.minGain->get(), processor.maxGain->get());

    minLineBounds = { 0, rows.minimum, 628, 1 };
    maxLineBounds = { 0, rows.maximum, 628, 1 };
    targetLineBounds = { 0, rows.target, 628, 1 };

    // The target handle is centred on its line. The maximum handle ends on the row where its line
    // starts, and the minimum handle begins one row below its line.
    targetHandleBounds = { 6, rows.target - 8, 67, 16 };
    minHandleBounds = { 13, rows.minimum + 1, 53, 18 };
    maxHandleBounds = { 13, rows.maximum - 18, 53, 18 };

    // Formatting a value costs more than drawing it: once per change, not per paint.
    targetText = processor.targetLevel->getCurrentValueAsText() + " dB";
    minText = processor.minGain->getCurrentValueAsText();
    maxText = processor.maxGain->getCurrentValueAsText();
    repaint();
}

int RiderSliders::hitTestHandle (juce::Point<int> p) const
{
    // Target is tested first, so it wins where bounds overlap. For example, at a minimum gain of 1
    // the minimum handle starts one row below the target line, inside the target handle's lower
    // half.
    for (auto handle : { targetHandle, minimumHandle, maximumHandle })
        if (getHandleBounds (handle).contains (p))
            return handle;

    return none;
}

// Runs before every press and on each focus change. An editor that holds focus itself, or through
// a child, stays open.
void RiderSliders::hideUnfocusedValueEditors()
{
    for (auto handle : { minimumHandle, maximumHandle, targetHandle })
        if (auto& editor = getValueEditor (handle); ! editor.hasKeyboardFocus (true))
            editor.setVisible (false);
}

//==============================================================================
void RiderSliders::mouseMove (const juce::MouseEvent& e)
{
    // A disabled strip shows no hover, and repaint runs only when the hovered handle actually
    // changes.
    const auto hovered = isEnabled() ? hitTestHandle (e.getPosition()) : none;

    if (hovered != hoveredHandle)
    {
        hoveredHandle = hovered;
        repaint();
    }
}

void RiderSliders::mouseDown (const juce::MouseEvent& e)
{
    // Fields without focus close on any press. The previous drag state is cleared before the
    // disabled and missed-handle returns, so drag events after such a press do nothing.
    hideUnfocusedValueEditors();

    draggedParameter = nullptr;
    draggedHandle = none;

    if (! isEnabled())
        return;

    const auto handle = hitTestHandle (e.getPosition());
    auto* parameter = parameterOf (handle);

    if (parameter == nullptr)
        return;

    draggedHandle = handle;
    draggedParameter = parameter;

    // Measured from the value itself rather than from its rounded pixel row, so that a press
    // alone never changes the value.
    const auto current = parameter->convertFrom0to1 (parameter->getValue());
    // dragOrigin is the y at which the value would be 0 dB. Example: a handle at -6 dB pressed at
    // y = 100 gives 100 + 6 · (-6) = 64, and mouseDrag's (64 - 100) / 6 = -6 dB returns the same
    // value.
    dragOrigin = e.position.y + RiderScale::pixelsPerDecibel * RiderScale::decibels (current);

    // The gesture begun here ends only in mouseUp. The new transaction gathers every action
    // performed during this drag into one undo step.
    parameter->beginChangeGesture();
    if (undoManager != nullptr)
        undoManager->beginNewTransaction ("Slider change " + parameter->getName (1000));

    repaint();
    // Treating the press as a drag at once recomputes the current value from the origin above,
    // which mouseDrag then drops as unchanged.
    mouseDrag (e);
}

void RiderSliders::mouseDrag (const juce::MouseEvent& e)
{
    if (draggedParameter == nullptr)
        return;

    const auto& range = draggedParameter->getNormalisableRange();
    const auto d = (dragOrigin - e.position.y) / RiderScale::pixelsPerDecibel;
    // The gain is clamped in real units to the parameter's range; jmax keeps the upper bound at or
    // above the lower one, as jlimit needs. gainOf gives 0 at or below -100 dB, which the clamp
    // raises to range.start.
    const auto gain = juce::jlimit (range.start, juce::jmax (range.start, range.end), RiderScale::gainOf (d));

    // The new and the current value are snapped and normalised the same way, so a movement within
    // one step performs nothing and adds no action.
    const auto n = range.convertTo0to1 (range.snapToLegalValue (gain));
    const auto c = range.convertTo0to1 (range.snapToLegalValue (draggedParameter->convertFrom0to1 (draggedParameter->getValue())));

    if (EditableParamValue::approximatelyEqual (n, c))
        return;

    // The undo manager takes ownership of the action it is given.
    if (undoManager != nullptr)
        undoManager->perform (new ChangeParameterAction (*draggedParameter, n));
    else
        draggedParameter->setValueNotifyingHost (n);
}

void RiderSliders::mouseUp (const juce::MouseEvent&)
{
    // A release without a handle press has no gesture to end. Clearing draggedHandle returns the
    // sprite to its hover or idle row.
    if (draggedParameter != nullptr)
        draggedParameter->endChangeGesture();

    draggedParameter = nullptr;
    draggedHandle = none;
    repaint();
}

void RiderSliders::mouseDoubleClick (const juce::MouseEvent& e)
{
    if (! isEnabled())
        return;

    const auto handle = hitTestHandle (e.getPosition());
    if (handle == none)
        return;

    // The field's text is updated before it shows one pixel right of the handle, and its text is
    // selected so typing replaces it.
    auto& editor = getValueEditor (handle);
    editor.updateText();
    editor.setBounds (getHandleBounds (handle).translated (1, 0));
    editor.setVisible (true);
    editor.grabKeyboardFocus();
    editor.selectAll();
}

void RiderSliders::focusOfChildComponentChanged (juce::Component::FocusChangeType)
{
    // Any focus move among the children, such as leaving a field after typing, hides each field
    // that no longer has focus.
    hideUnfocusedValueEditors();
}

//==============================================================================
void RiderSliders::paint (juce::Graphics& g)
{
    auto* resources = GraphicsResource::getInstance();

    // Lines are drawn first, then the bars, handle sprites and value texts, so text lies over the
    // sprites.
    g.setColour (juce::Colours::white);
    drawLineImage (g, "target-line", targetLineBounds);
    drawLineImage (g, "min-max-line", minLineBounds);
    drawLineImage (g, "min-max-line", maxLineBounds);

    // One bar joins the maximum handle's bottom centre to the target handle's top, and the other
    // joins the target's bottom to the minimum handle's top centre.
    const auto targetCentreX = (float) (targetHandleBounds.getX() + targetHandleBounds.getWidth() / 2);
    g.setColour (juce::Colour (rangeColour));
    g.drawLine ((float) (maxHandleBounds.getX() + maxHandleBounds.getWidth() / 2), (float) maxHandleBounds.getBottom(),
                targetCentreX, (float) targetHandleBounds.getY(), 3.0f);
    g.drawLine (targetCentreX, (float) targetHandleBounds.getBottom(),
                (float) (minHandleBounds.getX() + minHandleBounds.getWidth() / 2), (float) minHandleBounds.getY(), 3.0f);

    g.setColour (juce::Colours::white);
    const std::pair<int, const char*> sprites[] = { { targetHandle, "target-handle" }, { minimumHandle, "min-handle" }, { maximumHandle, "max-handle" } };

    for (const auto& [handle, sprite] : sprites)
    {
        // The sprite's shadow reaches beyond the handle.
        const auto drawn = getHandleBounds (handle).expanded (7);
        if (! g.clipRegionIntersects (drawn))
            continue;

        // Sprite row 2 while dragged, 1 while hovered and 0 otherwise; the dragged row wins over
        // hover.
        const auto row = handle == draggedHandle ? 2 : handle == hoveredHandle ? 1
                                                                               : 0;
        g.drawImage (resources->getSpriteSheet (sprite, g).getFrame (0, row), drawn.toFloat());
    }

    g.setFont (font);

    // A value's text is skipped while its field is visible, so the two never overlap. The target
    // text is drawn one row lower than its handle.
    if (! targetValueEditor.isVisible() && g.clipRegionIntersects (targetHandleBounds.translated (0, 1)))
    {
        g.setColour (juce::Colour (targetColour));
        g.drawText (targetText, targetHandleBounds.translated (0, 1),
                    juce::Justification::centred, true);
    }

    g.setColour (juce::Colour (rangeColour));

    if (! minValueEditor.isVisible() && g.clipRegionIntersects (minHandleBounds))
        g.drawText (minText, minHandleBounds, juce::Justification::centred, true);

    if (! maxValueEditor.isVisible() && g.clipRegionIntersects (maxHandleBounds))
        g.drawText (maxText, maxHandleBounds, juce::Justification::centred, true);
}

void RiderSliders::drawLineImage (juce::Graphics& g, const juce::String& name, juce::Rectangle<int> bounds)
{
    const auto& sprite = GraphicsResource::getInstance()->getImage (name, g);
    const auto s = g.getInternalContext().getPhysicalPixelScaleFactor();

    // At a fractional scale, or when the sprite is invalid, the image is drawn resampled and
    // nothing is cached.
    if (s != std::floor (s) || ! sprite.isValid())
    {
        g.drawImage (sprite, bounds.toFloat());
        return;
    }

    // Pictures belong to one scale, so a new whole-number scale drops every cached picture.
    if (s != linePictureScale)
    {
        linePictures.clear();
        linePictureScale = s;
    }

    // operator[] creates an empty entry on first use, and its invalid picture forces the build
    // below.
    auto& [source, picture] = linePictures[name];

    // The picture is rebuilt only when the sprite image differs from the one it was made from, or
    // when no valid picture exists yet.
    if (source != sprite || ! picture.isValid())
    {
        source = sprite;
        picture = RiderDisplay::pictureAtDeviceSize (sprite, bounds, s);
    }

    RiderDisplay::drawPixelForPixel (g, picture, bounds.toFloat(), s);
}
