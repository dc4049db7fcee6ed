// The rider's history display: its scale, its masks, incremental scrolling against a whole
// repaint, the paused and empty states, and notices from other threads.

#include "ComponentSnapshot.h"
#include "RiderEditorTestSupport.h"
#include "TestHelpers.h"

#include <rider/editor/RiderDisplay.h>
#include <rider/editor/RiderSliders.h>
#include <ui/GraphicsResource.h>

#include <thread>

namespace
{
using namespace ridertest;
using Mask = RiderDisplay::Mask;
// The order matters: the scroll test indexes its saved copies by position in this array.
constexpr Mask allMasks[] = { Mask::levelFill, Mask::levelLine, Mask::gain };

/** A display where the editor puts it, on a prepared processor. */
struct RiderDisplayTest : RiderProcessor
{
    // These bounds are the display's place in the editor, so a line's row is a y inside the
    // display, and the paint test offsets the background by (-122, -77) to match.
    RiderDisplayTest() { display.setBounds (122, 77, 522, 302); }

    /** Paints the display as it would be on screen at that scale. */
    juce::Image render (float scale) { return qelo::test::renderComponent (display, scale); }

    // createCopy gives a separate pixel buffer; a plain juce::Image copy would share pixels and
    // follow later updates of the mask.
    juce::Image copyOf (Mask m) const { return display.getMask (m).createCopy(); }

    // Built after the RiderProcessor base, so the processor it reads is already prepared.
    RiderDisplay display { processor };
};

/** Pixels of a's columns [x0, x1) against b's columns shifted by dx, all rows. */
testing::AssertionResult columnsMatch (const juce::Image& a, const juce::Image& b, int x0, int x1, int dx, int tolerance = 0)
{
    // Only the first byte of each pixel is read, the single channel of the display's masks.
    const juce::Image::BitmapData pa (a, juce::Image::BitmapData::readOnly), pb (b, juce::Image::BitmapData::readOnly);
    // Counts every differing pixel but records the position of the first only, through the
    // post-increment test.
    int differing = 0;
    juce::String first;

    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = x0; x < x1; ++x)
            if (std::abs ((int) *pa.getPixelPointer (x, y) - (int) *pb.getPixelPointer (x + dx, y)) > tolerance && differing++ == 0)
                first << "(" << x << ", " << y << ")";

    if (differing > 0)
        return testing::AssertionFailure() << differing << " pixels differ, first at " << first;
    return testing::AssertionSuccess();
}
} // namespace

// Six pixels per dB from the target row 131 at -12 dB: -20 dB gives 131 + 8 * 6 = 179, a minimum
// of -12 dB below it gives 179 + 72 = 251, and a maximum of +12 dB gives 179 - 72 = 107.
TEST_F (RiderDisplayTest, LinesAndHandlesShareOneScaleOfSixPixelsPerDecibel)
{
    RiderSliders sliders (processor, nullptr);
    sliders.setBounds (16, 77, 106, 302);

    struct Case
    {
        float target, minimum, maximum; // dB
        int targetRow, minRow, maxRow;
    };
    const Case cases[] = {
        { -12.0f, -6.0f, 6.0f, 131, 167, 95 }, // the defaults
        { -20.0f, -12.0f, 12.0f, 179, 251, 107 },
        { 0.0f, -1.5f, 6.0f, 59, 68, 23 },      // 68 = 59 + 9; the maximum +6 dB keeps 0 + 6 in range
        { -28.0f, -6.0f, 1.5f, 227, 263, 218 }, // the minimum -6 dB keeps -28 - 6 = -34 in range
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.target);
        // The target is set before the limits, so each case's limits are chosen to keep target
        // plus limit in range.
        setDecibels (*processor.targetLevel, c.target);
        setDecibels (*processor.minGain, c.minimum);
        setDecibels (*processor.maxGain, c.maximum);

        // The display's lines start at -106, the sliders' left edge relative to the display (16 -
        // 122), and run 628 = 106 + 522 pixels across both components.
        EXPECT_EQ (display.getTargetLineBounds(), juce::Rectangle<int> (-106, c.targetRow, 628, 1));
        EXPECT_EQ (display.getMinLineBounds(), juce::Rectangle<int> (-106, c.minRow, 628, 1));
        EXPECT_EQ (display.getMaxLineBounds(), juce::Rectangle<int> (-106, c.maxRow, 628, 1));

        EXPECT_EQ (sliders.getLineBounds (RiderSliders::targetHandle), juce::Rectangle<int> (0, c.targetRow, 628, 1));
        // The target handle is centred on its line; the minimum handle sits just below its line
        // and the maximum handle ends on its line.
        EXPECT_EQ (sliders.getHandleBounds (RiderSliders::targetHandle), juce::Rectangle<int> (6, c.targetRow - 8, 67, 16));
        EXPECT_EQ (sliders.getHandleBounds (RiderSliders::minimumHandle), juce::Rectangle<int> (13, c.minRow + 1, 53, 18));
        EXPECT_EQ (sliders.getHandleBounds (RiderSliders::maximumHandle), juce::Rectangle<int> (13, c.maxRow - 18, 53, 18));
    }
}

TEST_F (RiderDisplayTest, MasksAndBackgroundStripHaveTheDeviceSizeOfTheScale)
{
    struct Case
    {
        float scale;
        int maskWidth, maskHeight;
        double samplesPerPixel; // 8 s at 48 kHz over 522 logical pixels
    };
    // Each mask is 8 device pixels larger than the display on every side: 522 + 16 = 538 at 1x,
    // 1044 + 16 = 1060 at 2x.
    const Case cases[] = { { 1.0f, 538, 318, 736.0 }, { 2.0f, 1060, 620, 368.0 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.scale);
        render (c.scale);

        for (auto m : allMasks)
        {
            EXPECT_EQ (display.getMask (m).getWidth(), c.maskWidth);
            EXPECT_EQ (display.getMask (m).getHeight(), c.maskHeight);
            EXPECT_EQ (display.getMask (m).getFormat(), juce::Image::SingleChannel);
        }
        EXPECT_EQ (display.getCachedScale(), c.scale);
        // 384000 samples over 522 or 1044 device columns is 735.6 or 367.8; the expected values
        // are those rounded to whole numbers.
        EXPECT_EQ (display.getSamplesPerPixel(), c.samplesPerPixel);

        // The background under the left 75 pixels: opaque up to 14, then fading to nothing.
        const auto f = (int) c.scale;
        const auto& strip = display.getBackgroundStrip();
        ASSERT_EQ (strip.getBounds(), juce::Rectangle<int> (0, 0, 75 * f, 302 * f));
        EXPECT_EQ (strip.getPixelAt (13 * f, 100).getAlpha(), 255);
        // The fade runs 61 logical pixels from 14 to 75, so at 44 it is about half way, near alpha
        // 128.
        EXPECT_NEAR (strip.getPixelAt (44 * f, 100).getAlpha(), 128, 4);
        // The last column must be within one linear step of the fade from zero.
        EXPECT_LE (strip.getPixelAt (75 * f - 1, 100).getAlpha(), 255 / (61 * f) + 1);
    }
}

TEST_F (RiderDisplayTest, EmptyHistoryDrawsNothingUntilTheFirstSnapshot)
{
    // One sample brings the first block, and the masks must stay empty after the reset it causes.
    playSamples (1); // the first block after preparing resets the graph and the history
    render (1.0f);
    for (auto m : allMasks)
        EXPECT_EQ (countSet (display.getMask (m)), 0);
    EXPECT_EQ (display.getLastDrawnTime(), -1); // the empty slot's time

    // 1 + 254 = 255 samples, one short of a 256-sample snapshot.
    playSamples (254); // one sample short of the first snapshot
    display.buildHistoryPaths();
    for (auto m : allMasks)
        EXPECT_EQ (countSet (display.getMask (m)), 0);

    playSamples (20 * 256);
    display.buildHistoryPaths();
    for (auto m : allMasks)
        EXPECT_GT (countSet (display.getMask (m)), 0);
}

TEST_F (RiderDisplayTest, ScrollsByWholeDevicePixelsAndRepaintsOnlyWhatIsNew)
{
    for (const auto scale : { 1.0f, 2.0f })
    {
        SCOPED_TRACE (scale);
        play (3.0);
        render (scale); // a whole repaint
        const auto spp = display.getSamplesPerPixel();
        const auto start = display.getLastDrawnTime();
        // A whole repaint draws up to the newest snapshot in the history.
        ASSERT_EQ (start, newestHistoryTime());

        // Advances of less than a device pixel (one snapshot is 256 samples) must add up, not
        // be counted again at each update.
        juce::int64 shifted = 0;
        for (const int advance : { 256, 256, 256, 700, 3000, 256, 9000, 512, 256, 256 })
        {
            juce::Image before[3];
            for (int i = 0; i < 3; ++i)
                before[i] = copyOf (allMasks[i]);

            playSamples (advance);
            display.buildHistoryPaths();

            // Columns since the whole repaint, from the accumulated time and not from each
            // advance: with 736 samples per pixel and the newest time moving 256 at a time, the
            // totals go 0, 0, 1, so only the third update shifts by one.
            const auto total = (juce::int64) std::floor ((double) (newestHistoryTime() - start) / spp);
            // The columns this update must scroll by.
            const auto f = (int) (total - shifted);
            shifted = total;
            const auto W = before[0].getWidth();

            // Old content moved left by f columns; a display built now repaints the rest the same.
            RiderDisplay fresh (processor);
            fresh.setBounds (display.getBounds());
            qelo::test::renderComponent (fresh, scale);

            for (int i = 0; i < 3; ++i)
            {
                SCOPED_TRACE (i);
                const auto& now = display.getMask (allMasks[i]);
                // No shift repaints nothing; otherwise the newest f columns plus overlapColumns
                // are redrawn, clamped at 0 when the shift exceeds the mask.
                const auto repaintedFrom = f == 0 ? W : juce::jmax (0, W - f - RiderDisplay::overlapColumns);
                // Kept columns must equal the old ones moved left by f, exactly.
                EXPECT_TRUE (columnsMatch (now, before[i], 0, repaintedFrom, f)) << "advance " << advance << ", shift " << f;
                // Repainted columns may differ from the fresh display by one step of value.
                EXPECT_TRUE (columnsMatch (now, fresh.getMask (allMasks[i]), repaintedFrom, W, 0, 1)) << "advance " << advance;
            }

            if (f > 0)
            {
                // Only a shift brings the drawn time up to the newest snapshot.
                EXPECT_EQ (display.getLastDrawnTime(), newestHistoryTime());
            }
        }

        // Resets the history so the 2x pass starts from an empty graph.
        processor.reset();
    }
}

TEST_F (RiderDisplayTest, AJumpWiderThanTheMaskRepaintsItWhole)
{
    // 538 columns of 736 samples cover 395968 samples, 8.25 s at 48 kHz, so the next 9 s overflows
    // the whole mask.
    play (2.0);
    render (1.0f);

    // 538 device pixels of 736 samples: 8.25 s.
    play (9.0);
    display.buildHistoryPaths();

    RiderDisplay fresh (processor);
    fresh.setBounds (display.getBounds());
    qelo::test::renderComponent (fresh, 1.0f);

    for (auto m : allMasks)
    {
        const auto& mask = display.getMask (m);
        EXPECT_GT (countSet (mask), 0);
        // Tolerance 0: after the jump the scrolled display must be pixel for pixel the fresh one.
        EXPECT_TRUE (columnsMatch (mask, fresh.getMask (m), 0, mask.getWidth(), 0));
    }
}

TEST_F (RiderDisplayTest, PausedKeepsThePictureWhileTheLinesFollowTheParameters)
{
    play (2.0);
    render (1.0f);
    const auto picture = copyOf (Mask::levelFill);

    // While paused, the masks stay as drawn although new audio arrives.
    display.paused = true;
    play (1.0);
    juce::Thread::sleep (20); // past the next update time
    render (1.0f);
    EXPECT_TRUE (columnsMatch (display.getMask (Mask::levelFill), picture, 0, picture.getWidth(), 0));

    setDecibels (*processor.targetLevel, -18.0f);
    // -18 dB is 6 dB below the default -12 dB: 131 + 36 = 167, drawn even while paused.
    EXPECT_EQ (display.getTargetLineBounds().getY(), 167);

    display.paused = false;
    juce::Thread::sleep (20);
    render (1.0f);
    EXPECT_EQ (display.getLastDrawnTime(), newestHistoryTime());
    // After unpausing, the picture must have moved on to the newest history.
    EXPECT_FALSE (columnsMatch (display.getMask (Mask::levelFill), picture, 0, picture.getWidth(), 0));
}

TEST_F (RiderDisplayTest, NoticesFromOtherThreadsAllocateNothingThereAndReachThePicture)
{
    play (2.0);
    render (1.0f);
    ASSERT_GT (countSet (display.getMask (Mask::gain)), 0);

    // A host's audio thread: automation of the target, and a history reset (the watchdog's).
    int allocations = -1;
    // Runs the notices on a separate thread, as a host's audio thread would.
    std::thread audio ([&]
                       {
                           processor.targetLevel->setValueNotifyingHost (processor.targetLevel->convertTo0to1 (gainOf (-20.0f)));
                           // Counts allocations only around the display's notice and the reset,
                           // not the parameter change before it.
                           qelo::test::AllocationCounter counter;
                           display.parameterValueChanged (processor.targetLevel->getParameterIndex(), 0.0f);
                           processor.rider->reset();
                           allocations = counter.count(); });
    audio.join();
    EXPECT_EQ (allocations, 0);

    // Nothing has changed on the message thread yet; the next paint takes both notices.
    EXPECT_EQ (display.getTargetLineBounds().getY(), 131);
    EXPECT_GT (countSet (display.getMask (Mask::gain)), 0);

    render (1.0f);
    // The paint applies both notices: the line at -20 dB (179) and an empty gain mask after the
    // reset.
    EXPECT_EQ (display.getTargetLineBounds().getY(), 179);
    EXPECT_EQ (countSet (display.getMask (Mask::gain)), 0);
    EXPECT_EQ (display.getLastDrawnTime(), -1);
}

TEST_F (RiderDisplayTest, PaintShowsTheMasksAsTheirFillsDrawThemOverTheBackground)
{
    play (5.0);

    for (const auto scale : { 1, 2 })
    {
        SCOPED_TRACE (scale);
        const auto s = (float) scale;
        // The local name hides the member, so the member is reached through this.
        const auto render = this->render (s);

        // The plain way: the background under the display, then each mask through its fill, the
        // strip and the lines, in the display's order.
        juce::Image expected (juce::Image::ARGB, render.getWidth(), render.getHeight(), true);
        {
            juce::Graphics g (expected);
            const auto background = juce::ImageFileFormat::loadFrom (qelo::test::artworkFile ("rider", scale == 2 ? "background@2x.png" : "background.png"));
            // The editor background, shifted so the display's corner lands at the origin, in
            // device pixels before the scale transform.
            g.drawImageAt (background, -122 * scale, -77 * scale);
            g.addTransform (juce::AffineTransform::scale (s));

            // The masks' 8 device-pixel margin in logical units, so the stretched mask places its
            // margin outside the display.
            const auto m = 8.0f / s;
            const juce::Rectangle<float> area (-m, -m, 522.0f + 2.0f * m, 302.0f + 2.0f * m);
            g.setGradientFill (juce::ColourGradient (juce::Colour (0x471d92ff), 0.0f, 0.0f, juce::Colour (0x2b1a91ff), 0.0f, 302.0f, false));
            g.drawImage (display.getMask (Mask::levelFill), area, juce::RectanglePlacement::stretchToFit, true);
            g.setColour (juce::Colour (0x4c43a0e3));
            g.drawImage (display.getMask (Mask::levelLine), area, juce::RectanglePlacement::stretchToFit, true);

            g.setColour (juce::Colours::white);
            g.drawImage (display.getBackgroundStrip(), { 0.0f, 0.0f, 75.0f, 302.0f });
            auto* resources = GraphicsResource::getInstance();
            // The resource index is 0 for 1x and 1 for 2x.
            g.drawImage (resources->getImage ("target-line", scale - 1), display.getTargetLineBounds().toFloat());

            juce::ColourGradient gainFill (juce::Colour (0xff41f4ff), 522.0f, 0.0f, juce::Colour (0x00508bff), 0.0f, 0.0f, false);
            gainFill.addColour (0.5, juce::Colour (0xc0508bff));
            g.setGradientFill (gainFill);
            // The gain mask is drawn 151 - 131 = 20 logical pixels higher than the level masks,
            // less the margin.
            g.drawImage (display.getMask (Mask::gain), area.withY (131.0f - 151.0f - m), juce::RectanglePlacement::stretchToFit, true);

            g.setColour (juce::Colours::white);
            g.drawImage (resources->getImage ("min-max-line", scale - 1), display.getMinLineBounds().toFloat());
            g.drawImage (resources->getImage ("min-max-line", scale - 1), display.getMaxLineBounds().toFloat());
        }

        // Saved so a failed match can be inspected; the match allows 3 steps per channel.
        qelo::test::saveRender (render, "ridereditor/display-" + juce::String (scale) + "x");
        EXPECT_TRUE (qelo::test::regionMatches (render, render.getBounds(), expected, 3));
    }
}
