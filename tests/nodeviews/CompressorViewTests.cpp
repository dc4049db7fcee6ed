/*
 * Checks how the compressor's curve view draws and how its editor lays it out, by rendering
 * components to images and testing pixels where the decibel scale puts lines, dashes and labels.
 * ProcessedCompressor prepares a compressor and runs one silent block, so its detectors pick up
 * the current settings before a view is made. expectDefaultPlot holds every pixel check for the
 * default settings and takes the square's corner, so that both the square and the wide layout can
 * share it. The remaining tests cover the unprocessed compressor, label text, the editor's split
 * between view and generic editor, the error look for bad settings, and snapshot files.
 */
#include "NodeViewTestSupport.h"

#include <nodeviews/CompressorEditor.h>
#include <tqfx/Compressor.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
using nodeviewtest::bestRowInColumn;
using nodeviewtest::render;
using tqfx::Compressor;
using tqfx::CompressorView;

// The view's curve is drawn in pink, its grid, frame and unity line in grey, and its threshold in
// yellow-green; coverage measures each one against the look-and-feel background.
const juce::Colour grey (0xff808080), pink (0xffffc0cb), yellowGreen (0xff9acd32);

/** A compressor at its defaults (threshold -6 dB, ratio 4, no knee) after one block, so that its
    detectors hold those settings. */
struct ProcessedCompressor
{
    ProcessedCompressor() { processOneBlock(); }

    // Can be called again after a parameter changes, so that the detectors take the new value, as
    // the ratio and knee cases do.
    void processOneBlock()
    {
        // The compressor is prepared before the block is processed, at 48 kHz with 64-sample
        // blocks to match the buffer below.
        compressor.prepareToPlay (48000.0, 64);
        juce::AudioBuffer<float> buffer (2, 64);
        // A new juce::AudioBuffer is not zeroed, so it is cleared to make the block silent.
        buffer.clear();
        juce::MidiBuffer midi;
        compressor.processBlock (buffer, midi);
    }

    Compressor compressor;
};

// The scale runs from -80 dB to +12 dB, so decibels are linear in pixels.
float xOfDecibels (float decibels, float size) { return (decibels + 80.0f) / 92.0f * size; }
// Rows grow downwards, so the level is flipped: at a size of 250, 0 dB maps to (1 - 80/92) * 250 =
// 32.6, which truncates to row 32.
float yOfDecibels (float decibels, float size) { return (1.0f - (decibels + 80.0f) / 92.0f) * size; }

/** The static curve at the defaults: unity up to -6 dB, a quarter of the slope above. */
float defaultCurveDecibels (float inputDecibels)
{
    // For example, +2 dB in gives -6 + 8/4 = -4 dB out, while -20 dB in stays at -20 dB.
    return inputDecibels <= -6.0f ? inputDecibels : -6.0f + (inputDecibels + 6.0f) / 4.0f;
}

/** Checks the plot of a size x size square whose top-left corner sits at (left, top). */
void expectDefaultPlot (const juce::Image& image, int left, int top, int size, juce::Colour background)
{
    // Every position below is relative to the square's corner, so the same checks also work for a
    // square drawn off-centre in a wider view.
    const auto s = (float) size;

    // The curve: on the unity line below the threshold, bent to a quarter of the slope above it.
    for (const auto k : { 40, 100, 150, 190, 225, 235, 245 })
    {
        // Samples each column at its pixel centre: column 225 of 250 gives -80 + 92 * 225.5 / 250
        // = -2.98 dB, above the threshold, which maps to -5.24 dB out and row 46.8, far below the
        // unity row at about 24.
        const auto inputDb = -80.0f + 92.0f * ((float) k + 0.5f) / s;
        const auto expectedY = yOfDecibels (defaultCurveDecibels (inputDb), s);
        // Searches for the pink curve only three rows either side of the expected row, so a curve
        // left on the unity line above the threshold is not found.
        const auto match = bestRowInColumn (image, left + k, top + (int) expectedY - 3, top + (int) expectedY + 3, pink, background);

        SCOPED_TRACE (testing::Message() << "column " << k);
        EXPECT_GT (match.coverage, 0.35f);
        // Adds half a pixel so that the best row's centre, not its top edge, is compared with the
        // expected position.
        EXPECT_NEAR ((float) (match.y - top) + 0.5f, expectedY, 1.0f);
    }

    // Above the threshold the unity line shows in grey, apart from the curve.
    for (const auto k : { 225, 240 })
    {
        // The unity line runs from the bottom-left to the top-right corner, so column k sits on
        // row size - 1 - k, for example row 24 at column 225.
        const auto match = bestRowInColumn (image, left + k, top + size - k - 3, top + size - k + 2, grey, background);
        EXPECT_GT (match.coverage, 0.4f) << "unity line at column " << k;
        EXPECT_NEAR (match.y - top, size - 1 - k, 1);
    }

    // Grid lines at 0 dB: a column at about 217 pixels and a row at about 33 from the top.
    const auto zeroX = (int) xOfDecibels (0.0f, s);
    const auto zeroY = (int) yOfDecibels (0.0f, s);
    EXPECT_EQ (zeroX, 217);
    // Row 120 and column 120 lie clear of the curve and the threshold, so only a grid line can
    // make them grey.
    EXPECT_GT (nodeviewtest::coverage (image.getPixelAt (left + zeroX, top + 120), grey, background), 0.6f);
    EXPECT_GT (nodeviewtest::coverage (image.getPixelAt (left + 120, top + zeroY), grey, background), 0.6f);

    // The frame and the -80 dB grid line along the left edge.
    EXPECT_GT (nodeviewtest::coverage (image.getPixelAt (left, top + 120), grey, background), 0.6f);

    // The threshold at -6 dB: yellow-green dashes of 8 pixels on and 8 off.
    const auto thresholdX = (int) std::round (xOfDecibels (-6.0f, s));
    // With 8 pixels on and 8 off from the top, rows 0-7, 16-23 and 32-39 are dashes, so rows 3, 20
    // and 36 fall inside them and rows 12 and 28 fall in the gaps.
    for (const auto y : { 3, 20, 36 })
        EXPECT_GT (bestRowInColumn (image, left + thresholdX - 1, top + y, top + y, yellowGreen, background).coverage + bestRowInColumn (image, left + thresholdX, top + y, top + y, yellowGreen, background).coverage,
                   0.8f)
            << "dash at " << y;
    for (const auto y : { 12, 28 })
        EXPECT_LT (nodeviewtest::coverage (image.getPixelAt (left + thresholdX, top + y), yellowGreen, background), 0.1f)
            << "gap at " << y;

    // The 0 dB label of the horizontal grid line ends 2 pixels above it, at the left.
    auto labelPixels = 0;
    // With zeroY at 32, this scans rows 22 to 30 and columns 2 to 39, and counts pixels with more
    // than 0.3 grey coverage as label ink.
    for (int y = zeroY - 10; y < zeroY - 1; ++y)
        for (int x = 2; x < 40; ++x)
            labelPixels += nodeviewtest::coverage (image.getPixelAt (left + x, top + y), grey, background) > 0.3f ? 1 : 0;
    EXPECT_GT (labelPixels, 10);
}

//==============================================================================
TEST (CompressorView, DrawsTheDefaultCurveWithUnityLineGridAndThreshold)
{
    ProcessedCompressor c;
    CompressorView view (c.compressor);
    // A new view is a 250 x 250 square.
    ASSERT_EQ (view.getBounds(), juce::Rectangle<int> (0, 0, 250, 250));

    const auto background = view.getLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId);
    expectDefaultPlot (render (view), 0, 0, 250, background);
}

TEST (CompressorView, BeforeAnyBlockTheCurveIsTheUnityLine)
{
    // No block has been processed, so the detectors have not taken up the threshold and ratio.
    Compressor compressor;
    CompressorView view (compressor);
    const auto image = render (view);
    const auto background = view.getLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId);

    // Looks for pink on the diagonal at columns 225 and 240, where after a processed block the
    // curve would have bent well below it.
    for (const auto k : { 225, 240 })
        EXPECT_GT (bestRowInColumn (image, k, 249 - k - 1, 249 - k + 1, pink, background).coverage, 0.4f) << k;
}

TEST (CompressorView, AWiderViewDrawsItsSquareCentredHorizontally)
{
    ProcessedCompressor c;
    CompressorView view (c.compressor);
    // 400 wide leaves (400 - 250) / 2 = 75 pixels on each side of the 250 square.
    view.setSize (400, 250);

    const auto image = render (view);
    const auto background = view.getLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId);

    // Samples every seventh pixel of the left margin, up to column 73, which must show only the
    // background.
    for (int x = 0; x < 74; x += 7)
        for (int y = 0; y < 250; y += 7)
            ASSERT_EQ (image.getPixelAt (x, y), background) << x << ", " << y;

    expectDefaultPlot (image, 75, 0, 250, background);
}

TEST (CompressorView, GridLabelsReadInDecibelsWithSign)
{
    const struct
    {
        float level;
        const char* text;
    } cases[] = {
        { 1.0e-4f, "-80.0 dB" },
        { 1.0f, "+0.0 dB" },
        { 2.0f, "+6.0 dB" },
        { 0.5f, "-6.0 dB" },
        { 1.0e-5f, nullptr }, // -100 dB and below: "-" and the infinity sign
        { 0.0f, nullptr },
    };

    for (const auto& c : cases)
    {
        // The expected text is built from the view's own infinity symbol, so only the form "-",
        // symbol, " dB" is fixed here.
        const auto expected = c.text != nullptr ? juce::String (c.text) : "-" + tqfx::infinitySymbol + " dB";
        // Levels are linear gains: 2.0 is 20 * log10 (2) = 6.02 dB, which shows as "+6.0 dB", and
        // 0.5 shows as "-6.0 dB".
        EXPECT_EQ (CompressorView::levelText (c.level), expected) << c.level;
    }
}

TEST (CompressorView, EditorPutsTheViewAboveTheGenericEditor)
{
    ProcessedCompressor c;
    tqfx::CompressorEditor editor (c.compressor);

    // The view keeps at most 250 pixels and is centred horizontally, and the generic editor takes
    // what is left below it; at 100 pixels high the square overhangs, centred at y = (100 - 250) /
    // 2 = -75, and the generic editor is left with no height; at 200 wide the square shrinks to
    // the width.
    const struct
    {
        int width, height;
        juce::Rectangle<int> view, generic;
    } cases[] = {
        { 400, 500, { 75, 0, 250, 250 }, { 0, 250, 400, 250 } },
        { 400, 100, { 75, -75, 250, 250 }, { 0, 100, 400, 0 } },
        { 200, 300, { 0, 0, 200, 200 }, { 0, 200, 200, 100 } },
    };

    for (const auto& layout : cases)
    {
        editor.setSize (layout.width, layout.height);
        EXPECT_EQ (editor.view.getBounds(), layout.view) << layout.width << " x " << layout.height;
        EXPECT_EQ (editor.genericEditor.getBounds(), layout.generic) << layout.width << " x " << layout.height;
    }

    editor.setSize (400, 500);
    nodeviewtest::saveSnapshots (editor, "compressor-editor");
}

TEST (CompressorView, NonFiniteSettingsOrAnEmptyScaleShowTheErrorLook)
{
    const auto nan = std::numeric_limits<float>::quiet_NaN();

    // Each case spoils one input on a fresh compressor and view, so that one bad value cannot hide
    // behind another.
    const struct
    {
        const char* what;
        std::function<void (ProcessedCompressor&, CompressorView&)> spoil;
    } cases[] = {
        { "threshold", [nan] (ProcessedCompressor& c, CompressorView&)
          { c.compressor.threshold->setValueNotifyingHost (nan); } },
        { "make-up gain", [nan] (ProcessedCompressor& c, CompressorView&)
          { c.compressor.gain->setValueNotifyingHost (nan); } },
        { "ratio in the detector", [nan] (ProcessedCompressor& c, CompressorView&)
          {
              // The ratio only reaches the view through the detector, so the block must be
              // processed again for the NaN to show.
              c.compressor.ratio->setValueNotifyingHost (nan);
              c.processOneBlock();
          } },
        { "empty level range", [] (ProcessedCompressor&, CompressorView& v)
          { v.setLevelRange ({ 1.0f, 1.0f }); } },
        { "non-finite level range", [nan] (ProcessedCompressor&, CompressorView& v)
          { v.setLevelRange ({ 1.0e-4f, nan }); } },
    };

    for (const auto& badCase : cases)
    {
        SCOPED_TRACE (badCase.what);
        ProcessedCompressor c;
        CompressorView view (c.compressor);
        badCase.spoil (c, view);

        const auto image = render (view);
        // The error look fills the square, so both a corner near the top-left and one near the
        // bottom-right must be in the error colour.
        EXPECT_EQ (image.getPixelAt (5, 5), juce::Colour (0xff8b0000));
        EXPECT_EQ (image.getPixelAt (244, 244), juce::Colour (0xff8b0000));
    }
}

TEST (CompressorView, Snapshots)
{
    ProcessedCompressor c;
    // Sets a 12 dB knee so that the snapshot shows a rounded bend, then processes a block so the
    // detectors take it up.
    c.compressor.knee->setValueNotifyingHost (c.compressor.knee->convertTo0to1 (12.0f));
    c.processOneBlock();
    CompressorView view (c.compressor);
    nodeviewtest::saveSnapshots (view, "compressor-view");

    view.setSize (400, 250);
    nodeviewtest::saveSnapshots (view, "compressor-view-wide");

    // A NaN threshold gives the error look for the last snapshot, taken back at the square size.
    c.compressor.threshold->setValueNotifyingHost (std::numeric_limits<float>::quiet_NaN());
    view.setSize (250, 250);
    nodeviewtest::saveSnapshots (view, "compressor-view-invalid");
}
} // namespace
