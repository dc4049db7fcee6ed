// The level handles: drags at six pixels per decibel as one undo step, range ends, presses that
// change nothing, the hit test, hover and drag frames, and the typing fields.

#include "ComponentSnapshot.h"
#include "RiderEditorTestSupport.h"
#include "UiTestSupport.h"

#include <rider/editor/RiderScale.h>
#include <rider/editor/RiderSliders.h>

namespace
{
using namespace ridertest;
using uitest::dragWithEvents;
using uitest::GestureLog;
using uitest::mouseEvent;

/** The strip where the editor puts it, with the editor's undo manager. */
struct RiderSlidersTest : RiderProcessor
{
    // Hooks the gesture log to all three level parameters, so each drag can be checked for exactly
    // one begin and one end notice.
    RiderSlidersTest()
    {
        // The handle rectangles the hit-test case expects, such as the target at (6, 123, 67, 16),
        // are laid out within this 106 by 302 pixel strip.
        sliders.setBounds (16, 77, 106, 302);
        for (auto* p : { processor.targetLevel, processor.minGain, processor.maxGain })
            p->addListener (&gestures);
    }

    // The processor lives in the base and outlives this class's members, so without this removal
    // its parameters would keep pointing at the destroyed gesture log.
    ~RiderSlidersTest() override
    {
        for (auto* p : { processor.targetLevel, processor.minGain, processor.maxGain })
            p->removeListener (&gestures);
    }

    // Drags and presses start at the centre of the handle's integer bounds, so they land inside
    // its hit area whatever the handle's size.
    juce::Point<float> centreOf (int handle) const { return sliders.getHandleBounds (handle).getCentre().toFloat(); }

    juce::UndoManager undo;
    GestureLog gestures;
    // Declared after the undo manager it is given, so that manager already exists when the strip
    // is built.
    RiderSliders sliders { processor, &undo };
};

// A parameter's current gain in decibels, floored at -100 dB by the shared helper.
float db (juce::AudioParameterFloat* p) { return decibels (p->get()); }
} // namespace

TEST_F (RiderSlidersTest, DragMovesItsParameterSixPixelsPerDecibelAsOneUndoStep)
{
    struct Case
    {
        int handle;
        float dy;                       // pixels, negative is up
        float target, minimum, maximum; // dB after the drag
        const char* transaction;
    };
    // At six pixels per decibel from target -12, minimum -6 and maximum +6 dB: 12 pixels up on the
    // target is +2 dB (-10), 18 pixels down on the minimum is -3 dB (-9), 12 pixels up on the
    // maximum is +2 dB (8). The 300-pixel cases show the ranges: target -28 to 0, minimum -12 to
    // -1.5, maximum 1.5 to 12 dB.
    const Case cases[] = {
        { RiderSliders::targetHandle, -12.0f, -10.0f, -6.0f, 6.0f, "Slider change Target Level" },
        { RiderSliders::maximumHandle, -12.0f, -12.0f, -6.0f, 8.0f, "Slider change Maximum Gain" },
        { RiderSliders::minimumHandle, 18.0f, -12.0f, -9.0f, 6.0f, "Slider change Minimum Gain" },
        // Beyond the ranges: each stops at its end.
        { RiderSliders::targetHandle, -300.0f, 0.0f, -6.0f, 6.0f, "Slider change Target Level" },
        { RiderSliders::targetHandle, 300.0f, -28.0f, -6.0f, 6.0f, "Slider change Target Level" },
        { RiderSliders::minimumHandle, -300.0f, -12.0f, -1.5f, 6.0f, "Slider change Minimum Gain" },
        { RiderSliders::minimumHandle, 300.0f, -12.0f, -12.0f, 6.0f, "Slider change Minimum Gain" },
        { RiderSliders::maximumHandle, 300.0f, -12.0f, -6.0f, 1.5f, "Slider change Maximum Gain" },
        { RiderSliders::maximumHandle, -300.0f, -12.0f, -6.0f, 12.0f, "Slider change Maximum Gain" },
    };

    // Each case starts from the defaults, because the undo at its end puts all three values back.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.handle) + " by " + juce::String (c.dy));
        // Cleared so the undo descriptions hold only this drag's transaction and the log only its
        // notices.
        undo.clearUndoHistory();
        gestures.events.clear();

        const auto from = centreOf (c.handle);
        dragWithEvents (sliders, from, from.translated (0.0f, c.dy), 8);

        EXPECT_NEAR (db (processor.targetLevel), c.target, 1.0e-3f);
        EXPECT_NEAR (db (processor.minGain), c.minimum, 1.0e-3f);
        EXPECT_NEAR (db (processor.maxGain), c.maximum, 1.0e-3f);
        // However many mouse moves the drag made, it leaves one transaction named after the
        // dragged parameter.
        EXPECT_EQ (undo.getUndoDescriptions(), juce::StringArray { c.transaction });
        // One begin (true) and one end (false) for the whole drag.
        EXPECT_EQ (gestures.events, (std::vector<bool> { true, false }));
        EXPECT_TRUE (gainRangeHolds());

        // The handles sit where the new values put them: the gain handles move with the target.
        const auto rows = RiderScale::lineRows (processor.targetLevel->get(), processor.minGain->get(), processor.maxGain->get());
        // Each handle sits at a fixed offset from its line row: the target 8 pixels above, the
        // minimum 1 pixel below, the maximum 18 pixels above; at the defaults those rows are 131,
        // 167 and 95.
        EXPECT_EQ (sliders.getHandleBounds (RiderSliders::targetHandle).getY(), rows.target - 8);
        EXPECT_EQ (sliders.getHandleBounds (RiderSliders::minimumHandle).getY(), rows.minimum + 1);
        EXPECT_EQ (sliders.getHandleBounds (RiderSliders::maximumHandle).getY(), rows.maximum - 18);

        // ASSERT, so a failed undo stops the loop instead of letting later cases start from the
        // wrong values.
        ASSERT_TRUE (undo.undo());
        EXPECT_NEAR (db (processor.targetLevel), -12.0f, 1.0e-3f);
        EXPECT_NEAR (db (processor.minGain), -6.0f, 1.0e-3f);
        EXPECT_NEAR (db (processor.maxGain), 6.0f, 1.0e-3f);
    }

    // Twelve pixels up on the target moves all three lines twelve pixels up.
    const auto before = sliders.getLineBounds (RiderSliders::minimumHandle).getY();
    dragWithEvents (sliders, centreOf (RiderSliders::targetHandle), centreOf (RiderSliders::targetHandle).translated (0, -12));
    EXPECT_EQ (sliders.getLineBounds (RiderSliders::minimumHandle).getY(), before - 12);
    // 95 is the maximum's line row at the defaults: its handle top 77 plus 18.
    EXPECT_EQ (sliders.getLineBounds (RiderSliders::maximumHandle).getY(), 95 - 12);
}

TEST_F (RiderSlidersTest, APressOrDragThatChangesNothingAddsNoUndoStep)
{
    // A value between two pixel rows: the press alone must not pull it onto a row.
    setDecibels (*processor.targetLevel, -12.3f);
    // Kept as the raw gain so that an exact comparison shows any rounding onto a pixel row.
    const auto target = processor.targetLevel->get();

    auto press = [this] (int handle, float dy)
    {
        const auto from = centreOf (handle);
        dragWithEvents (sliders, from, from.translated (0.0f, dy), 4);
    };

    // Zero-distance presses on two handles: neither value may move and no transaction may appear.
    press (RiderSliders::targetHandle, 0.0f);
    press (RiderSliders::minimumHandle, 0.0f);
    EXPECT_EQ (processor.targetLevel->get(), target);
    EXPECT_TRUE (undo.getUndoDescriptions().isEmpty());

    // Already at the end of its range, a drag further on changes nothing.
    setDecibels (*processor.maxGain, 1.5f);
    // 1.5 dB is the bottom of the maximum's range, and 40 pixels down would lower it further.
    press (RiderSliders::maximumHandle, 40.0f);
    EXPECT_TRUE (undo.getUndoDescriptions().isEmpty());
    // Even a gesture that changes nothing must end as often as it begins.
    EXPECT_EQ (gestures.begins(), gestures.ends());

    // A press beside the handles starts nothing.
    dragWithEvents (sliders, { 90.0f, 20.0f }, { 90.0f, 60.0f });
    // The press at (90, 20) lies right of every handle, whose rectangles end at x 72 or 65.
    EXPECT_TRUE (undo.getUndoDescriptions().isEmpty());
    EXPECT_EQ (sliders.getDraggedHandle(), RiderSliders::none);
}

TEST_F (RiderSlidersTest, HitTestTakesTargetThenMinimumThenMaximumWithExclusiveRightAndBottomEdges)
{
    // At the defaults: target (6, 123, 67, 16), minimum (13, 168, 53, 18), maximum (13, 77, 53, 18).
    // Within the parameter ranges the handles never overlap, so the order shows only at edges.
    struct Case
    {
        juce::Point<int> p;
        int handle;
    };
    // Right and bottom edges are exclusive: the target spans x 6 to 72 and y 123 to 138, so (72,
    // 138) is its last pixel and (73, 131) or (40, 139) miss; the minimum ends at x 65 and y 185,
    // the maximum at y 94.
    const Case cases[] = {
        { { 6, 123 }, RiderSliders::targetHandle },
        { { 72, 138 }, RiderSliders::targetHandle },
        { { 73, 131 }, RiderSliders::none },
        { { 40, 139 }, RiderSliders::none },
        { { 5, 131 }, RiderSliders::none },
        { { 40, 122 }, RiderSliders::none },
        { { 13, 168 }, RiderSliders::minimumHandle },
        { { 65, 185 }, RiderSliders::minimumHandle },
        { { 66, 185 }, RiderSliders::none },
        { { 40, 186 }, RiderSliders::none },
        { { 13, 77 }, RiderSliders::maximumHandle },
        { { 40, 94 }, RiderSliders::maximumHandle },
        { { 40, 95 }, RiderSliders::none },
        { { 12, 80 }, RiderSliders::none },
    };

    for (const auto& c : cases)
        EXPECT_EQ (sliders.hitTestHandle (c.p), c.handle) << c.p.toString();

    // y 176 lies inside the minimum handle (168 to 185); x 90 is past its right edge.
    sliders.mouseMove (mouseEvent (sliders, { 40.0f, 176.0f }, { 40.0f, 176.0f }));
    EXPECT_EQ (sliders.getHoveredHandle(), RiderSliders::minimumHandle);
    sliders.mouseMove (mouseEvent (sliders, { 90.0f, 176.0f }, { 90.0f, 176.0f }));
    EXPECT_EQ (sliders.getHoveredHandle(), RiderSliders::none);

    // A disabled strip neither hovers nor drags.
    sliders.setEnabled (false);
    sliders.mouseMove (mouseEvent (sliders, { 40.0f, 176.0f }, { 40.0f, 176.0f }));
    EXPECT_EQ (sliders.getHoveredHandle(), RiderSliders::none);
    dragWithEvents (sliders, centreOf (RiderSliders::targetHandle), centreOf (RiderSliders::targetHandle).translated (0, -30));
    // Still the default -12 dB: the disabled strip ignored the drag.
    EXPECT_NEAR (db (processor.targetLevel), -12.0f, 1.0e-3f);
}

TEST_F (RiderSlidersTest, HandlesShowTheirSpriteRowForIdleHoverAndDrag)
{
    const std::pair<int, const char*> handles[] = { { RiderSliders::targetHandle, "target-handle" },
                                                    { RiderSliders::minimumHandle, "min-handle" },
                                                    { RiderSliders::maximumHandle, "max-handle" } };

    for (const auto& [handle, sprite] : handles)
    {
        SCOPED_TRACE (sprite);
        const auto png = qelo::test::artworkFile ("rider", juce::String (sprite) + ".png");

        // Row 0 is idle, row 1 follows a hover, row 2 a press held down as a drag.
        for (int row = 0; row < 3; ++row)
        {
            SCOPED_TRACE (row);
            const auto centre = centreOf (handle);
            if (row == 1)
                sliders.mouseMove (mouseEvent (sliders, centre, centre));
            if (row == 2)
                sliders.mouseDown (mouseEvent (sliders, centre, centre));

            const auto render = qelo::test::renderComponent (sliders, 1.0f);
            const auto frame = qelo::test::loadSheetFrame (png, 1, 3, 0, row);
            ASSERT_TRUE (frame.isValid());

            // The frame's opaque pixels left of its value text hide whatever lies below.
            const auto area = sliders.getHandleBounds (handle).expanded (7);
            // The test places frame pixel (x, y) at the corner of the handle bounds grown by 7 on
            // every side, plus (x, y).
            int compared = 0;
            for (int y = 0; y < frame.getHeight(); ++y)
                for (int x = 1; x < 12; ++x)
                {
                    // Pixels that are not fully opaque blend with what lies below, so only opaque
                    // ones must match exactly.
                    if (frame.getPixelAt (x, y).getAlpha() < 255)
                        continue;
                    ++compared;
                    ASSERT_EQ (render.getPixelAt (area.getX() + x, area.getY() + y).getARGB(), frame.getPixelAt (x, y).getARGB())
                        << x << ", " << y;
                }
            // More than 20 compared pixels, so a nearly transparent strip cannot pass by comparing
            // nothing.
            EXPECT_GT (compared, 20);

            // Releasing the press and then moving to (95, 5), outside every handle, returns the
            // strip to idle for the next row.
            if (row == 2)
                sliders.mouseUp (mouseEvent (sliders, centre, centre, 1, {}));
            sliders.mouseMove (mouseEvent (sliders, { 95.0f, 5.0f }, { 95.0f, 5.0f }));
        }
    }

    // The rows differ where the test looked, so the comparison tells them apart.
    const auto png = qelo::test::artworkFile ("rider", "min-handle.png");
    // Region {1, 0, 11, 32} covers the same columns 1 to 11 the loop compared.
    EXPECT_FALSE (qelo::test::regionMatches (qelo::test::loadSheetFrame (png, 1, 3, 0, 0), { 1, 0, 11, 32 },
                                             qelo::test::loadSheetFrame (png, 1, 3, 0, 1).getClippedImage ({ 1, 0, 11, 32 }), 0));
}

TEST_F (RiderSlidersTest, DoubleClickOpensTheHandlesFieldAndAPressElsewhereClosesIt)
{
    struct Case
    {
        int handle;
        const char* text;
    };
    // The target's text carries the unit; the gain texts are signed and have none.
    const Case cases[] = { { RiderSliders::targetHandle, "-12.0dB" }, { RiderSliders::minimumHandle, "-6.0" }, { RiderSliders::maximumHandle, "+6.0" } };

    for (const auto& c : cases)
    {
        const auto centre = centreOf (c.handle);
        sliders.mouseDoubleClick (mouseEvent (sliders, centre, centre, 2));

        auto& field = sliders.getValueEditor (c.handle);
        EXPECT_TRUE (field.isVisible());
        // The field covers its handle, one pixel to the right.
        EXPECT_EQ (field.getBounds(), sliders.getHandleBounds (c.handle).translated (1, 0));
        EXPECT_EQ (field.getText(), c.text);

        // Not focused here (no window): a press on the strip hides it.
        dragWithEvents (sliders, { 90.0f, 20.0f }, { 90.0f, 20.0f });
        // The press at (90, 20) was beside every handle, yet it closes the field.
        EXPECT_FALSE (field.isVisible());
    }

    // Disabled: a double-click opens nothing.
    sliders.setEnabled (false);
    sliders.mouseDoubleClick (mouseEvent (sliders, centreOf (RiderSliders::targetHandle), centreOf (RiderSliders::targetHandle), 2));
    EXPECT_FALSE (sliders.getValueEditor (RiderSliders::targetHandle).isVisible());
}
