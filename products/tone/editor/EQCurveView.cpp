/*
 * Draws the equaliser's combined magnitude response and lets three points set each tone band's
 * frequency and gain knobs. geometryFromReference turns two layout rectangles into point positions
 * and a decibel span, which setGeometry stores. getPointPosition and hitTest map knob values to
 * pixels and back to a point index. The mouse handlers turn drags into undoable parameter changes,
 * each drag bracketed by begin and end gestures. paint keeps the curve in a cached image and
 * rebuilds it only when curveDirty is set (by setGeometry, resized or the processor's change
 * notice) or when the physical pixel size changes.
 */
#include "EQCurveView.h"
#include "ToneScreen.h"

#include <processor/ChangeMultiParameterAction.h>
#include <tone/QeloToneAudioProcessor.h>
#include <tqfx/IIRFilter.h>
#include <tqfx/Utilities.h>
#include <ui/EditableParamValue.h>

#include <cmath>

// Worked example: a view at (50, 20, 300×180) and a reference at (200, 80, 60×24) give midX 150
// and point centres {91, 150, 210}. The span is 24 px, and there are 4 px per dB. The zero line
// sits 60 px down, so the range is −30 dB to +15 dB.
EQCurveView::Geometry EQCurveView::geometryFromReference (juce::Rectangle<int> view, juce::Rectangle<int> reference)
{
    Geometry geometry;
    const auto midX = (float) (reference.getX() - view.getX());
    const auto width = (float) reference.getWidth();
    geometry.pointCentreX = { midX - width + 1.0f, midX, midX + width };
    geometry.pointSpan = width * 0.4f;

    // The reference's height is 6 dB and its top the 0 dB line.
    const auto pixelsPerDecibel = (float) reference.getHeight() / 6.0f;
    const auto zeroLine = (float) (reference.getY() - view.getY());
    // With a zero-height reference there is no scale to divide by, so the default −18..+18 dB
    // range is kept.
    if (pixelsPerDecibel > 0.0f)
    {
        geometry.gainTop = zeroLine / pixelsPerDecibel;
        geometry.gainBottom = -((float) view.getHeight() - zeroLine) / pixelsPerDecibel;
    }
    return geometry;
}

EQCurveView::EQCurveView (QeloToneAudioProcessor& p, juce::UndoManager* um)
    : processor (&p)
    , undoManager (um)
    , frequencyParameters { p.toneLowFreq, p.toneMidFreq, p.toneHighFreq }
    , gainParameters { p.toneLow, p.toneMid, p.toneHigh }
    , frequencyRange (tqfx::makeLogRange (20.0f, 20000.0f))
{
    // Each point editor edits its band's frequency knob; its mapper stays null here.
    for (int i = 0; i < 3; ++i)
    {
        pointEditors[(size_t) i].parameter = frequencyParameters[(size_t) i];
        pointEditors[(size_t) i].owner = this;
    }

    // Any change notice from the processor marks the cached curve dirty; the destructor removes
    // the listener before the view goes away.
    processor->eqChangeBroadcaster.addChangeListener (this);
}

EQCurveView::~EQCurveView()
{
    processor->eqChangeBroadcaster.removeChangeListener (this);
    curveImage = {};
}

void EQCurveView::setGeometry (const Geometry& geometry)
{
    pointCentreX = geometry.pointCentreX;
    pointSpan = geometry.pointSpan;
    // Bottom maps to 0 and top to 1 in convertTo0to1, so paint code can turn a proportion into a y
    // by flipping it.
    gainRange.start = geometry.gainBottom;
    gainRange.end = geometry.gainTop;
    curveDirty = true;
    repaint();
}

//==============================================================================
juce::Point<float> EQCurveView::getPointPosition (int i) const
{
    const auto index = (size_t) i;
    // The frequency knob runs −1..1 across ±pointSpan around the band's centre. With centre 150,
    // span 24 and knob 0.5, x is 162.
    const auto x = pointCentreX[index] + frequencyParameters[index]->get() * pointSpan;

    // The gain knob is scaled to dB and clamped into the visible range; jmax keeps jlimit's bounds
    // ordered. With knob 0.5 (6 dB) and a −30..+15 range, the proportion is 0.8 and y is 0.2 ×
    // height.
    const auto decibels = juce::jlimit (gainRange.start, juce::jmax (gainRange.start, gainRange.end),
                                        gainKnobDecibels * gainParameters[index]->get());
    const auto proportion = juce::jlimit (0.0f, 1.0f, gainRange.convertTo0to1 (decibels));
    return { x, (1.0f - proportion) * (float) getHeight() };
}

int EQCurveView::hitTest (juce::Point<float> position) const
{
    int nearest = -1;
    // Starting at hitDistance means only points strictly closer than 15 px can win. The strict
    // comparison keeps the lower index on a tie.
    float nearestDistance = hitDistance;

    for (int i = 0; i < 3; ++i)
    {
        const auto distance = getPointPosition (i).getDistanceFrom (position);
        if (distance < nearestDistance)
        {
            nearest = i;
            nearestDistance = distance;
        }
    }
    return nearest;
}

//==============================================================================
void EQCurveView::mouseMove (const juce::MouseEvent& e)
{
    const auto hit = hitTest (e.position);
    // Only a change of hovered point repaints, since mouse moves arrive often.
    if (hit != hoveredPoint)
    {
        hoveredPoint = hit;
        repaint();
    }
}

void EQCurveView::mouseExit (const juce::MouseEvent&)
{
    if (hoveredPoint != -1)
    {
        hoveredPoint = -1;
        repaint();
    }
}

void EQCurveView::mouseDown (const juce::MouseEvent& e)
{
    // Alt-click resets the point exactly as a double-click does.
    if (e.mods.isAltDown())
    {
        mouseDoubleClick (e);
        return;
    }

    const auto i = hitTest (e.position);
    if (i < 0)
        return;

    const auto index = (size_t) i;
    // The dragged point is already drawn large, so hover is cleared to avoid a stale highlight
    // after the drag.
    hoveredPoint = -1;
    draggedPoint = i;
    // Keeps the grab point under the cursor, so the point does not jump to the cursor's centre on
    // the first move.
    dragOffset = getPointPosition (i) - e.position;
    pressPosition = e.position;

    // Every ChangeMultiParameterAction performed during this drag joins this one transaction, so a
    // single undo reverts the whole drag.
    if (undoManager != nullptr)
        undoManager->beginNewTransaction ("Drag EQ point " + frequencyParameters[index]->getName (1000) + " / " + gainParameters[index]->getName (1000));

    // Both gestures stay open until mouseUp; hosts see the drag as one automation gesture per
    // knob.
    frequencyParameters[index]->beginChangeGesture();
    gainParameters[index]->beginChangeGesture();

    if (auto* sliderEditor = sliderValueEditors[index])
        sliderEditor->show();
    if (auto& pointEditor = pointEditors[index].valueEditor)
        pointEditor->show();

    // Returns at once because the position still equals pressPosition, so a bare press leaves both
    // knobs untouched.
    mouseDrag (e);
    repaint();
}

void EQCurveView::mouseDrag (const juce::MouseEvent& e)
{
    // Nothing is dragged when the press missed every point.
    if (draggedPoint < 0)
        return;

    // A press that has not moved yet keeps both knobs exactly where they are.
    if (e.position == pressPosition)
        return;

    const auto index = (size_t) draggedPoint;
    auto& frequency = *frequencyParameters[index];
    auto& gain = *gainParameters[index];

    // This is the inverse of getPointPosition's x mapping. Centre 150, span 24, offset 2 and
    // cursor 160 give f = 12 / 24 = 0.5.
    const auto f = juce::jlimit (-1.0f, 1.0f, (dragOffset.x + e.position.x - pointCentreX[index]) / pointSpan);
    // The y proportion is taken from the top and flipped into the gain range. With a −18..+18
    // range, height 180 and y 45, q is 0.25, giving 9 dB and a snapped knob value of 0.75.
    const auto q = juce::jlimit (0.0f, 1.0f, (dragOffset.y + e.position.y) / (float) getHeight());
    const auto decibels = gainRange.convertFrom0to1 (1.0f - q);
    const auto g = gain.getNormalisableRange().snapToLegalValue (decibels / gainKnobDecibels);

    // Skipping unchanged values keeps repeated mouse events from filling the undo history with
    // empty steps.
    if (EditableParamValue::approximatelyEqual (f, frequency.get()) && EditableParamValue::approximatelyEqual (g, gain.get()))
        return;

    // The action takes normalised targets for both knobs. The undo manager takes ownership through
    // release; without one, the action runs directly and is destroyed at the end of scope.
    auto action = std::make_unique<ChangeMultiParameterAction> (frequency, frequency.convertTo0to1 (f), gain, gain.convertTo0to1 (g));
    if (undoManager != nullptr)
        undoManager->perform (action.release());
    else
        action->perform();
}

// Closes the gestures opened in mouseDown and lets the value editors hide after their timer.
void EQCurveView::mouseUp (const juce::MouseEvent&)
{
    if (draggedPoint >= 0)
    {
        const auto index = (size_t) draggedPoint;
        frequencyParameters[index]->endChangeGesture();
        gainParameters[index]->endChangeGesture();

        if (auto* sliderEditor = sliderValueEditors[index])
            sliderEditor->startHideTimer();
        if (auto& pointEditor = pointEditors[index].valueEditor)
            pointEditor->startHideTimer();

        draggedPoint = -1;
    }
    // Repaints even without a drag so the point shrinks back to its normal size.
    repaint();
}

void EQCurveView::mouseDoubleClick (const juce::MouseEvent& e)
{
    const auto i = hitTest (e.position);
    if (i < 0)
        return;

    const auto index = (size_t) i;
    if (undoManager != nullptr)
        undoManager->beginNewTransaction ("Reset EQ point " + frequencyParameters[index]->getName (1000) + " / " + gainParameters[index]->getName (1000));

    // Each knob gets its own gesture. Normalised values are compared so a knob already at its
    // default sends nothing to the host.
    for (juce::RangedAudioParameter* parameter : { frequencyParameters[index], gainParameters[index] })
    {
        parameter->beginChangeGesture();
        const auto defaultValue = parameter->getDefaultValue();
        if (parameter->getValue() != defaultValue)
            parameter->setValueNotifyingHost (defaultValue);
        parameter->endChangeGesture();
    }
}

void EQCurveView::parentHierarchyChanged()
{
    auto* parent = getParentComponent();
    if (parent == nullptr)
        return;

    // Point value editors live beside this view in its parent so they can draw outside its bounds.
    // Editors already there, or not yet created, are skipped; others are moved across as hidden
    // children.
    for (auto& point : pointEditors)
    {
        if (point.valueEditor == nullptr || point.valueEditor->getParentComponent() == parent)
            continue;

        if (auto* oldParent = point.valueEditor->getParentComponent())
            oldParent->removeChildComponent (point.valueEditor.get());
        parent->addChildComponent (point.valueEditor.get());
    }
}

//==============================================================================
juce::Path EQCurveView::createCurvePath (float width, float height) const
{
    juce::Path path;
    // Stays empty until the processor has built its bands, or when the view has no width.
    if (processor->eqBand[0] == nullptr || width <= 0.0f)
        return path;

    // There is one frequency per pixel column 0..width. A 300 px view gives 301 samples, and
    // column 150 takes frequencyRange's value at proportion 0.5.
    const auto columns = juce::jmax (0, (int) width);
    juce::Array<double> frequencies;
    frequencies.ensureStorageAllocated (columns + 1);
    for (int i = 0; i <= columns; ++i)
        frequencies.add (frequencyRange.convertFrom0to1 (juce::jlimit (0.0f, 1.0f, (float) i / width)));

    juce::Array<double> total, filterResponse;
    // Unity gain at every frequency, ready for each shown filter's response to be multiplied in.
    total.insertMultiple (0, 1.0, frequencies.size());

    const auto multiplyIn = [&] (tqfx::IIRFilter& filter)
    {
        filter.getMagnitudeResponse (frequencies, filterResponse);
        // A response of the wrong length is ignored rather than read out of bounds.
        if (filterResponse.size() != total.size())
            return;
        for (int i = 0; i < total.size(); ++i)
            total.getReference (i) *= filterResponse.getUnchecked (i);
    };

    // The pre filters count whenever they are shown; the bands only when not bypassed either.
    for (auto* filter : { processor->tonePreHPF, processor->tonePreLPF })
        if (filter != nullptr && filter->display != nullptr && filter->display->get())
            multiplyIn (*filter);

    for (auto* band : processor->eqBand)
        if (band != nullptr && band->display != nullptr && band->display->get() && ! band->bypass->get())
            multiplyIn (*band);

    // The range's ends are ordered here so the clamp below works whichever end is larger.
    const auto gainLow = juce::jmin (gainRange.start, gainRange.end);
    const auto gainHigh = juce::jmax (gainRange.start, gainRange.end);

    for (int i = 0; i < frequencies.size(); ++i)
    {
        // x is taken back from the frequency, so it lands on or very near column i.
        const auto x = width * juce::jlimit (0.0f, 1.0f, frequencyRange.convertTo0to1 ((float) frequencies.getUnchecked (i)));
        const auto magnitude = total.getUnchecked (i);
        // Zero magnitude would give −infinity, so −100 dB is the floor. A magnitude of 2 gives
        // about 6.02 dB before the clamp.
        const auto decibels = magnitude > 0.0 ? juce::jmax (-100.0, 20.0 * std::log10 (magnitude)) : -100.0;
        const auto clamped = juce::jlimit (gainLow, gainHigh, (float) decibels);
        const auto y = (1.0f - gainRange.convertTo0to1 (clamped)) * height;

        if (i == 0)
            path.startNewSubPath (x, y);
        else
            path.lineTo (x, y);
    }
    return path;
}

juce::Rectangle<int> EQCurveView::drawCurve (juce::Graphics& g, float width, float height) const
{
    const auto path = createCurvePath (width, height);
    if (path.isEmpty())
        return {};

    // Restricts drawing to the screen's area so the fill stays inside it.
    clipToToneScreen (g, getWidth(), getHeight());

    // The fill closes between the curve and the 0 dB line. With a −18..+18 range and height 180,
    // that line is at y 90.
    const auto zeroY = (1.0f - gainRange.convertTo0to1 (0.0f)) * height;
    auto fill = path;
    fill.lineTo (width, zeroY);
    fill.lineTo (0.0f, zeroY);
    fill.closeSubPath();
    g.setColour (juce::Colour (fillColour));
    g.fillPath (fill);

    // The stroke's colour runs from left to right across the full width.
    g.setGradientFill (juce::ColourGradient (juce::Colour (strokeStartColour), 0.0f, 0.0f,
                                             juce::Colour (strokeEndColour), width, 0.0f, false));
    g.strokePath (path, juce::PathStrokeType (2.0f));

    // The fill's bounds include the curve and the 0 dB line. The 2 px margin covers the stroke
    // width and anti-aliasing; paint draws only this area from the cache.
    return fill.getBounds().expanded (2.0f).getSmallestIntegerContainer().getIntersection (getLocalBounds());
}

void EQCurveView::paint (juce::Graphics& g)
{
    const auto width = (float) getWidth();
    const auto height = (float) getHeight();

    // A change of the display's pixel scale (another screen, another editor size) draws the curve
    // again at the new resolution; the cached one would show stretched.
    const auto scale = g.getInternalContext().getPhysicalPixelScaleFactor();
    // The image is sized in physical pixels so the curve stays sharp on scaled displays.
    const auto imageWidth = (int) std::ceil (width * scale);
    const auto imageHeight = (int) std::ceil (height * scale);
    const auto sizeChanged = curveImage.isValid() && (curveImage.getWidth() != imageWidth || curveImage.getHeight() != imageHeight);

    if (curveDirty || sizeChanged)
    {
        // Same-size images are cleared and reused. A zero-sized view leaves no image and no
        // curveArea.
        if (curveImage.isValid() && curveImage.getWidth() == imageWidth && curveImage.getHeight() == imageHeight)
            curveImage.clear (curveImage.getBounds());
        else if (imageWidth > 0 && imageHeight > 0)
            curveImage = juce::Image (juce::Image::ARGB, imageWidth, imageHeight, true);
        else
            curveImage = {};

        curveArea = {};
        if (curveImage.isValid())
        {
            juce::Graphics curve (curveImage);
            // Drawing code works in view coordinates while filling the physical-pixel image.
            curve.addTransform (juce::AffineTransform::scale (scale));
            curveArea = drawCurve (curve, width, height);
        }
        curveDirty = false;
    }

    if (curveImage.isValid())
    {
        // At a whole-number scale only the part of the curve under the clip is drawn: the spectrum
        // behind it repaints small areas many times a second.
        const auto k = curveImage.getWidth() / juce::jmax (1, getWidth());
        const auto area = g.getClipBounds().getIntersection (curveArea);
        if (k > 0 && curveImage.getWidth() == k * getWidth() && curveImage.getHeight() == k * getHeight())
        {
            if (! area.isEmpty())
                g.drawImage (curveImage.getClippedImage (area * k), area.toFloat());
        }
        else
        {
            g.drawImage (curveImage, { 0.0f, 0.0f, width, height });
        }
    }

    g.setColour (juce::Colour (pointColour));
    for (int i = 0; i < 3; ++i)
    {
        // Points are drawn over the curve and never cached. They grow from 4 to 8 px while hovered
        // or dragged.
        const auto diameter = (i == hoveredPoint || i == draggedPoint) ? 8.0f : 4.0f;
        const auto centre = getPointPosition (i);
        g.fillEllipse (juce::Rectangle<float> (diameter, diameter).withCentre (centre));
    }
}

void EQCurveView::resized()
{
    // The cached curve no longer fits the view's size.
    curveDirty = true;
    repaint();
}

void EQCurveView::changeListenerCallback (juce::ChangeBroadcaster*)
{
    // The processor reports that the equaliser may have changed, so the curve is rebuilt on the
    // next paint.
    curveDirty = true;
    repaint();
}
