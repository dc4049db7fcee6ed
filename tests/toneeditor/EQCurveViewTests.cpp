// The equaliser curve view against the tone processor it draws: the curve is the product of the
// responses of the filters it shows, the points sit where their knobs put them, and dragging,
// double-clicking and hovering do what a user expects of them.

#include "ComponentSnapshot.h"
#include "TestHelpers.h"
#include "ToneEditorTestSupport.h"
#include "ToneTestSupport.h"
#include "UiTestSupport.h"

#include <tone/editor/EQCurveView.h>
#include <tqfx/IIRFilter.h>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

using namespace qelo::test;

namespace
{
// The layout's geometry: the view at (44, 229, 332, 125), 0 dB 51 pixels below its top, 19
// pixels per 6 dB, the points' rest positions 99, 173 and 248 pixels from its left.
constexpr float viewWidth = 332.0f, viewHeight = 125.0f;
constexpr float zeroDbY = 51.0f, pixelsPerDb = 19.0f / 6.0f;
constexpr float restX[] = { 99.0f, 173.0f, 248.0f };

float yOfDb (float db) { return zeroDbY - db * pixelsPerDb; }
float dbOfY (float y) { return (zeroDbY - y) / pixelsPerDb; }

class CurveView : public testing::Test
{
protected:
    void SetUp() override
    {
        processor.initialise();
        view = std::make_unique<EQCurveView> (processor, &undo);
        view->setBounds (44, 229, (int) viewWidth, (int) viewHeight);
        view->setGeometry (EQCurveView::geometryFromReference (view->getBounds(), { 217, 280, 75, 19 }));
    }

    juce::AudioParameterFloat* gainKnob (int band) { return std::array { processor.toneLow, processor.toneMid, processor.toneHigh }[(size_t) band]; }
    juce::AudioParameterFloat* frequencyKnob (int band) { return std::array { processor.toneLowFreq, processor.toneMidFreq, processor.toneHighFreq }[(size_t) band]; }

    void press (juce::Point<float> at, int clicks = 1, juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier)
    {
        view->mouseDown (uitest::mouseEvent (*view, at, at, clicks, mods));
    }

    QeloToneAudioProcessor processor;
    juce::UndoManager undo { 1000000, 200 };
    std::unique_ptr<EQCurveView> view;
};

/** The vertices of the curve, one per pixel column. */
juce::Array<juce::Point<float>> vertices (const juce::Path& path)
{
    juce::Array<juce::Point<float>> points;
    for (juce::Path::Iterator it (path); it.next();)
        if (it.elementType == juce::Path::Iterator::startNewSubPath || it.elementType == juce::Path::Iterator::lineTo)
            points.add ({ it.x1, it.y1 });
    return points;
}

double responseDb (tqfx::IIRFilter& filter, double hz)
{
    juce::Array<double> magnitudes;
    filter.getMagnitudeResponse ({ hz }, magnitudes);
    return magnitudes.isEmpty() ? 0.0 : 20.0 * std::log10 (magnitudes[0]);
}
} // namespace

//==============================================================================
TEST_F (CurveView, CurveIsTheProductOfTheResponsesOfTheFiltersItShows)
{
    struct Case
    {
        const char* what;
        int mode;
        float low, lowFreq, mid, midFreq, high, highFreq, hpf, lpf;
        int hiddenBand, bypassedBand; // -1 for none
    };
    const Case cases[] = {
        { "defaults", 0, 0, 0, 0, 0, 0, 0, 0.0f, 1.0f, -1, -1 },
        { "knobs moved", 0, 1.0f, -0.6f, -0.7f, 0.4f, 0.5f, 1.0f, 0.0f, 1.0f, -1, -1 },
        { "both pre filters in", 0, 0.3f, 0, 0, 0, -0.4f, 0, 0.35f, 0.6f, -1, -1 },
        { "vintage mode", 2, -0.5f, 0.2f, 0.8f, -0.3f, 0.6f, 0.5f, 0.2f, 0.9f, -1, -1 },
        { "a band hidden and one bypassed", 0, 0.9f, 0, -0.9f, 0, 0.9f, 0, 0.0f, 1.0f, 3, 4 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        setMode (processor, c.mode);
        setPlain (*processor.toneLow, c.low);
        setPlain (*processor.toneLowFreq, c.lowFreq);
        setPlain (*processor.toneMid, c.mid);
        setPlain (*processor.toneMidFreq, c.midFreq);
        setPlain (*processor.toneHigh, c.high);
        setPlain (*processor.toneHighFreq, c.highFreq);
        setPlain (*processor.toneHPF, c.hpf);
        setPlain (*processor.toneLPF, c.lpf);
        for (int b = 0; b < 6; ++b)
        {
            *processor.eqBand[b]->display = b != c.hiddenBand;
            *processor.eqBand[b]->bypass = b == c.bypassedBand;
        }

        const auto points = vertices (view->createCurvePath (viewWidth, viewHeight));
        ASSERT_EQ (points.size(), (int) viewWidth + 1);

        // A band left out must have made a difference, or the case would show nothing.
        for (auto b : { c.hiddenBand, c.bypassedBand })
            if (b >= 0)
            {
                double largest = 0.0;
                for (double hz = 30.0; hz < 18000.0; hz *= 1.2)
                    largest = std::max (largest, std::abs (responseDb (*processor.eqBand[b], hz)));
                ASSERT_GT (largest, 1.0) << "band " << b;
            }

        for (int k = 0; k < 50; ++k)
        {
            const int column = juce::roundToInt ((float) k * viewWidth / 49.0f);
            const double hz = 20.0 * std::pow (1000.0, column / (double) viewWidth);

            double expected = 0.0;
            for (auto* pre : { processor.tonePreHPF, processor.tonePreLPF })
                if (pre->display->get())
                    expected += responseDb (*pre, hz);
            for (int b = 0; b < 6; ++b)
                if (b != c.hiddenBand && b != c.bypassedBand)
                    expected += responseDb (*processor.eqBand[b], hz);

            // The axis spans -23.368 to +16.105 dB; the curve stays on it.
            expected = juce::jlimit (dbOfY (viewHeight), dbOfY (0.0f), (float) expected);
            const auto& p = points.getReference (column);
            EXPECT_NEAR (p.x, (float) column, 0.01f) << hz << " Hz";
            EXPECT_NEAR (dbOfY (p.y), expected, 0.1) << hz << " Hz";
        }
    }
}

TEST_F (CurveView, CurveOnlyRedrawsAfterTheProcessorsNotice)
{
    const auto before = renderComponent (*view, 1.0f);
    saveRender (before, "eq-curve-default@1x");
    EXPECT_FALSE (view->isCurveDirty());

    // The notice comes asynchronously: until it has arrived the cached curve is drawn.
    setPlain (*processor.toneMid, 1.0f);
    renderComponent (*view, 1.0f);
    EXPECT_FALSE (view->isCurveDirty());
    ASSERT_TRUE (pumpUntil ([&]
                            { return view->isCurveDirty(); }));

    const auto after = renderComponent (*view, 1.0f);
    saveRender (after, "eq-curve-mid-up@1x");
    EXPECT_FALSE (view->isCurveDirty());

    // The curve now rises from the mid band up: the fill under it covers far more of the view.
    const auto drawnPixels = [] (const juce::Image& image)
    {
        int n = 0;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                n += image.getPixelAt (x, y).getAlpha() > 0 ? 1 : 0;
        return n;
    };
    EXPECT_GT (drawnPixels (after), drawnPixels (before) + 2000);
}

TEST_F (CurveView, RendersTheCurveWhereItsPathRunsAndRepaintsPartsAlike)
{
    setPlain (*processor.toneLow, 0.8f);
    setPlain (*processor.toneHigh, -0.6f);
    setPlain (*processor.toneHPF, 0.3f);
    const auto points = vertices (view->createCurvePath (viewWidth, viewHeight));

    for (float scale : { 1.0f, 2.0f })
    {
        SCOPED_TRACE (scale);
        const auto whole = renderComponent (*view, scale);
        saveRender (whole, "eq-curve-moved@" + juce::String ((int) scale) + "x");

        // After a change of scale, at the new resolution: as a view that never drew at 1x.
        EQCurveView fresh (processor, &undo);
        fresh.setBounds (view->getBounds());
        fresh.setGeometry (EQCurveView::geometryFromReference (view->getBounds(), { 217, 280, 75, 19 }));
        EXPECT_TRUE (regionMatches (whole, whole.getBounds(), renderComponent (fresh, scale)));

        // The stroke runs through the path's vertices (away from the points and the rounded corners).
        for (int column : { 20, 60, 140, 210, 300 })
        {
            const auto& p = points.getReference (column);
            if (p.y > 4.0f && p.y < viewHeight - 22.0f)
            {
                EXPECT_GT (whole.getPixelAt ((int) (p.x * scale), (int) (p.y * scale)).getAlpha(), 200) << column;
            }
        }

        // A repaint of two parts (as the spectrum behind it causes) draws them as the whole does.
        juce::RectangleList<int> parts;
        parts.add ({ 30, 10, 60, 70 });
        parts.add ({ 200, 40, 40, 50 });
        juce::Image partial (juce::Image::ARGB, whole.getWidth(), whole.getHeight(), true);
        {
            juce::Graphics g (partial);
            g.addTransform (juce::AffineTransform::scale (scale));
            g.reduceClipRegion (parts);
            view->paintEntireComponent (g, true);
        }
        for (const auto& part : parts)
        {
            const auto region = (part.toFloat() * scale).getSmallestIntegerContainer();
            EXPECT_TRUE (regionMatches (partial, region, whole.getClippedImage (region).createCopy()));
        }
    }
}

TEST_F (CurveView, PointsSitWhereTheirKnobsPutThem)
{
    struct Case
    {
        float gain[3], frequency[3];
        float x[3], y[3];
    };
    const Case cases[] = {
        { { 0, 0, 0 }, { 0, 0, 0 }, { 99, 173, 248 }, { 51, 51, 51 } },
        { { 1, -1, 0.5f }, { -1, 1, 0.5f }, { 69, 203, 263 }, { yOfDb (12), yOfDb (-12), yOfDb (6) } },
    };

    for (const auto& c : cases)
    {
        for (int i = 0; i < 3; ++i)
        {
            setPlain (*gainKnob (i), c.gain[i]);
            setPlain (*frequencyKnob (i), c.frequency[i]);
        }
        for (int i = 0; i < 3; ++i)
        {
            EXPECT_NEAR (view->getPointPosition (i).x, c.x[i], 1.0e-3f) << i;
            EXPECT_NEAR (view->getPointPosition (i).y, c.y[i], 1.0e-3f) << i;
        }
    }

    // Drawn as a dot of the point colour, bigger while the mouse is over it.
    view->mouseMove (uitest::mouseEvent (*view, view->getPointPosition (1), view->getPointPosition (1), 0, {}));
    EXPECT_EQ (view->getHoveredPoint(), 1);
    const auto render = renderComponent (*view, 1.0f);
    saveRender (render, "eq-curve-points@1x");
    const auto colourAt = [&] (int i, float dx)
    { return render.getPixelAt ((int) std::floor (view->getPointPosition (i).x + dx), (int) std::floor (view->getPointPosition (i).y)); };
    EXPECT_EQ (colourAt (0, 0.0f), juce::Colour (EQCurveView::pointColour));
    EXPECT_EQ (colourAt (1, 2.0f), juce::Colour (EQCurveView::pointColour)); // inside 8 pixels across
    EXPECT_NE (colourAt (2, 2.0f), juce::Colour (EQCurveView::pointColour)); // outside 4 pixels across

    view->mouseExit (uitest::mouseEvent (*view, {}, {}, 0, {}));
    EXPECT_EQ (view->getHoveredPoint(), -1);
}

TEST_F (CurveView, HitTestTakesTheNearestPointWithinFifteenPixels)
{
    // Low and mid points 14 pixels apart, at x 129 and 143.
    setPlain (*processor.toneLowFreq, 1.0f);
    setPlain (*processor.toneMidFreq, -1.0f);

    struct Case
    {
        float x, y;
        int expected;
    };
    const Case cases[] = {
        { 136.0f, 51.0f, 0 },   // equally near both: the lower index
        { 136.5f, 51.0f, 1 },   // nearer the mid point
        { 129.0f, 51.0f, 0 },   // on the low point
        { 263.0f, 51.0f, -1 },  // exactly 15 pixels from the high point
        { 262.9f, 51.0f, 2 },   // just inside
        { 248.0f, 66.0f, -1 },  // 15 pixels below it
        { 200.0f, 100.0f, -1 }, // far from every point
    };

    for (const auto& c : cases)
        EXPECT_EQ (view->hitTest ({ c.x, c.y }), c.expected) << c.x << ", " << c.y;
}

TEST_F (CurveView, DraggingAPointMovesBothKnobsInOneUndoStep)
{
    uitest::GestureLog gestures;
    processor.toneMid->addListener (&gestures);
    processor.toneMidFreq->addListener (&gestures);

    ValueEditor sliderEditor;
    view->sliderValueEditors[1] = &sliderEditor;
    view->pointEditors[1].valueEditor = std::make_unique<ValueEditor>();
    auto& pointEditor = *view->pointEditors[1].valueEditor;

    // 15 pixels right is half the frequency knob's range; 19 pixels up is +6 dB, half the gain knob's.
    view->mouseDown (uitest::mouseEvent (*view, { 173, 51 }, { 173, 51 }));
    EXPECT_TRUE (sliderEditor.isVisible());
    EXPECT_TRUE (pointEditor.isVisible());
    for (int step = 1; step <= 5; ++step)
        view->mouseDrag (uitest::mouseEvent (*view, { 173.0f + 3.0f * (float) step, 51.0f - 3.8f * (float) step }, { 173, 51 }));
    EXPECT_EQ (view->getDraggedPoint(), 1);
    view->mouseUp (uitest::mouseEvent (*view, { 188, 32 }, { 173, 51 }, 1, {}));

    EXPECT_NEAR (processor.toneMidFreq->get(), 0.5f, 1.0e-4f);
    EXPECT_NEAR (processor.toneMid->get(), 0.5f, 1.0e-4f);
    EXPECT_EQ (undo.getUndoDescriptions(), juce::StringArray { "Drag EQ point Tone Mid Freq / Tone Mid" });
    EXPECT_EQ (gestures.begins(), 2);
    EXPECT_EQ (gestures.ends(), 2);
    EXPECT_EQ (view->getDraggedPoint(), -1);
    EXPECT_TRUE (sliderEditor.isHideTimerRunning());
    EXPECT_TRUE (pointEditor.isHideTimerRunning());

    ASSERT_TRUE (undo.undo());
    EXPECT_EQ (processor.toneMidFreq->get(), 0.0f);
    EXPECT_EQ (processor.toneMid->get(), 0.0f);
    ASSERT_TRUE (undo.redo());
    EXPECT_NEAR (processor.toneMid->get(), 0.5f, 1.0e-4f);

    processor.toneMid->removeListener (&gestures);
    processor.toneMidFreq->removeListener (&gestures);
}

TEST_F (CurveView, DragsStopAtTheEndsOfTheKnobs)
{
    struct Case
    {
        int point;
        juce::Point<float> by;
        float frequency, gain;
    };
    const Case cases[] = {
        { 0, { 30.0f, 0.0f }, 1.0f, 0.0f }, // 30 pixels: the whole half range
        { 0, { 80.0f, 0.0f }, 1.0f, 0.0f }, // further stays at the end
        { 2, { -40.0f, 0.0f }, -1.0f, 0.0f },
        { 1, { 0.0f, -51.0f }, 0.0f, 1.0f },  // the top edge is +16.1 dB, beyond the knob's +12
        { 1, { 0.0f, 200.0f }, 0.0f, -1.0f }, // below the view
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.point);
        const auto from = view->getPointPosition (c.point);
        uitest::dragWithEvents (*view, from, from + c.by);
        EXPECT_NEAR (frequencyKnob (c.point)->get(), c.frequency, 1.0e-4f);
        EXPECT_NEAR (gainKnob (c.point)->get(), c.gain, 1.0e-4f);
        setPlain (*frequencyKnob (c.point), 0.0f);
        setPlain (*gainKnob (c.point), 0.0f);
    }

    // Presses beside the points, and a press on a point that does not move, change nothing.
    undo.clearUndoHistory();
    uitest::dragWithEvents (*view, { 20, 110 }, { 60, 20 });
    press (view->getPointPosition (2));
    view->mouseUp (uitest::mouseEvent (*view, view->getPointPosition (2), view->getPointPosition (2), 1, {}));
    EXPECT_FALSE (undo.canUndo());
    EXPECT_EQ (processor.toneHighFreq->get(), 0.0f);
    EXPECT_EQ (processor.toneHigh->get(), 0.0f);
}

TEST_F (CurveView, DoubleClickAndAltClickResetBothKnobsWithoutAnUndoStep)
{
    for (const bool alt : { false, true })
    {
        SCOPED_TRACE (alt ? "alt-click" : "double-click");
        undo.clearUndoHistory();
        const auto from = view->getPointPosition (0);
        uitest::dragWithEvents (*view, from, from + juce::Point<float> (12.0f, -20.0f));
        ASSERT_NE (processor.toneLow->get(), 0.0f);
        ASSERT_NE (processor.toneLowFreq->get(), 0.0f);
        undo.beginNewTransaction();

        // As the framework delivers a double-click: press, release, press, release, double-click.
        const auto at = view->getPointPosition (0);
        if (alt)
        {
            press (at, 1, juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::altModifier));
            view->mouseUp (uitest::mouseEvent (*view, at, at, 1, juce::ModifierKeys::altModifier));
        }
        else
        {
            for (int clicks : { 1, 2 })
            {
                press (at, clicks);
                view->mouseUp (uitest::mouseEvent (*view, at, at, clicks, {}));
            }
            view->mouseDoubleClick (uitest::mouseEvent (*view, at, at, 2, {}));
        }

        EXPECT_EQ (processor.toneLow->get(), 0.0f);
        EXPECT_EQ (processor.toneLowFreq->get(), 0.0f);
        EXPECT_EQ (undo.getUndoDescriptions(), juce::StringArray { "Drag EQ point Tone Low Freq / Tone Low" });
    }
}
