/*
 * Checks how the volume meter's bar and editor draw: where the scale marks fall, how far the level
 * bar reaches, the yellow markers, the dark red look of an unusable range, and how the editor
 * splits its height between two bars. feed runs one block of constant level through a VolumeMeter
 * with the slowest release, so a bar built afterwards still reads about that level. Each test then
 * builds a VolumeMeterComponent, renders it to an image and compares pixels or bounds with worked
 * values. The last test only writes snapshot images.
 */
#include "NodeViewTestSupport.h"

#include <nodeviews/VolumeMeterEditor.h>
#include <tqfx/VolumeMeter.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
using nodeviewtest::render;
using tqfx::VolumeMeter;
using tqfx::VolumeMeterComponent;

// Pixel colours the rendered bar is compared against: fill, error background and markers.
const juce::Colour darkGreen (0xff006400), darkRed (0xff8b0000), yellow (0xffffff00);

void setPlain (juce::RangedAudioParameter& parameter, float value)
{
    // Converts a plain value, such as 500 ms or a gain, into the parameter's 0 to 1 range first,
    // since setValueNotifyingHost takes normalised values.
    parameter.setValueNotifyingHost (parameter.convertTo0to1 (value));
}

/** Runs one block of a constant level through the meter. The release is as slow as it goes, so
    the level views read stays put for a good while even on a slow machine. */
void feed (VolumeMeter& meter, float level)
{
    setPlain (*meter.release, 500.0f);
    // Prepares at 48 kHz with the same 256-sample block size the buffer below uses.
    meter.prepareToPlay (48000.0, 256);
    juce::AudioBuffer<float> buffer (2, 256);
    for (int ch = 0; ch < 2; ++ch)
        juce::FloatVectorOperations::fill (buffer.getWritePointer (ch), level, 256);
    juce::MidiBuffer midi;
    juce::Time::getMillisecondCounter(); // brings the counter the block stamps its time with up to date
    meter.processBlock (buffer, midi);
}

//==============================================================================
TEST (VolumeMeterView, ScaleMarksEverySixDecibelsUpToButNotAtTheTop)
{
    const struct
    {
        const char* what;
        float max;
        int first, last;
    } cases[] = {
        { "default scale, -50 to 0 dB", 1.0f, -48, -6 },
        { "top at +24 dB", std::pow (10.0f, 1.2f), -48, 18 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        VolumeMeter meter;
        setPlain (*meter.max, c.max);
        VolumeMeterComponent bar (meter, 0);
        ASSERT_EQ (bar.getBounds(), juce::Rectangle<int> (0, 0, 300, 50));

        const auto marks = bar.getScaleMarks();
        // A gain of 10^1.2 gives a top of 24 dB, the value the expected positions below are built
        // on.
        const auto topDb = juce::Decibels::gainToDecibels (c.max);
        // Marks run every 6 dB from first to last, leaving out the top itself: 8 marks for the
        // default scale (-48 to -6) and 12 for a top of +24 dB (-48 to 18).
        ASSERT_EQ (marks.size(), (c.last - c.first) / 6 + 1);

        const auto image = render (bar);

        for (int i = 0; i < marks.size(); ++i)
        {
            const auto& mark = marks.getReference (i);
            EXPECT_EQ (mark.decibels, c.first + 6 * i);
            // Position is linear in decibels, from -50 dB at x 0 to the top at x 300: with a 0 dB
            // top, -48 dB lands at 2 / 50 * 300 = 12; with a 24 dB top, 18 dB lands at 68 / 74 *
            // 300, about 275.7.
            EXPECT_NEAR (mark.x, (float) (mark.decibels + 50) / (topDb + 50.0f) * 300.0f, 0.01f) << mark.decibels;

            // A line of white at 40 % over the black meter, at the mark's position.
            const auto x = (int) std::floor (mark.x);
            auto line = 0.0f;
            // Summing the column at the floored position and its two neighbours picks up a line
            // that antialiasing spreads over more than one pixel.
            for (const auto dx : { -1, 0, 1 })
                line += nodeviewtest::coverage (image.getPixelAt (x + dx, 5), juce::Colours::white, juce::Colours::black);
            EXPECT_NEAR (line, 0.4f, 0.05f) << mark.decibels;
        }
    }
}

TEST (VolumeMeterView, BarFollowsTheLevelAndMarkersShowInYellow)
{
    // A level read a while after its block has fallen a little: the bar may end up to the given
    // number of columns short, never beyond where it should end.
    const struct
    {
        const char* what;
        float level;
        int end, slack;
    } cases[] = {
        { "silence", 0.0f, 0, 0 },
        { "-25 dB, half way", std::pow (10.0f, -25.0f / 20.0f), 150, 30 },
        { "+20 dB, above the top", 10.0f, 300, 0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        VolumeMeter meter;
        meter.show6dB->setValueNotifyingHost (0.0f);
        // Silence needs no block, since a fresh meter already reads nothing.
        if (c.level > 0.0f)
            feed (meter, c.level);

        VolumeMeterComponent bar (meter, 1);
        const auto image = render (bar);

        for (int x = 0; x < 300; ++x)
        {
            // Columns before end minus slack must be filled, with one more column spared when end
            // is below 300; columns past end (or every column, for silence) must be black; the
            // columns between are not checked. For -25 dB, 25 / 50 * 300 = 150, so columns 0 to
            // 118 must be green and 151 to 299 black.
            if (x < c.end - c.slack - (c.end < 300 ? 1 : 0))
            {
                ASSERT_EQ (image.getPixelAt (x, 25), darkGreen) << "column " << x;
            }
            else if (x > c.end || c.end == 0)
            {
                ASSERT_EQ (image.getPixelAt (x, 25), juce::Colours::black) << "column " << x;
            }
        }
    }

    VolumeMeter meter;
    meter.markerLevels.add (0.5f);
    VolumeMeterComponent bar (meter, 0);
    // A gain of 0.5 is about -6.02 dB, which puts the marker at 43.98 / 50 * 300 on the default
    // -50 to 0 dB scale: column 263 after truncation.
    const auto markerX = (int) ((juce::Decibels::gainToDecibels (0.5f) + 50.0f) / 50.0f * 300.0f);
    const auto image = render (bar);
    // Top, middle and bottom rows, so the marker must cover the full height.
    for (const auto y : { 0, 25, 49 })
        EXPECT_EQ (image.getPixelAt (markerX, y), yellow) << y;
}

TEST (VolumeMeterView, AnUnusableRangeShowsTheErrorLookInsteadOfALevel)
{
    const auto nan = std::numeric_limits<float>::quiet_NaN();

    const struct
    {
        const char* what;
        std::function<void (VolumeMeter&)> spoil;
    } cases[] = {
        { "minimum above maximum", [] (VolumeMeter& m)
          { setPlain (*m.min, 2.0f); setPlain (*m.max, 0.5f); } },
        { "empty range", [] (VolumeMeter& m)
          { setPlain (*m.min, 0.5f); setPlain (*m.max, 0.5f); } },
        { "linear scale, maximum not a number", [nan] (VolumeMeter& m)
          {
              m.scaleMode->setValueNotifyingHost (0.0f);
              m.max->setValueNotifyingHost (nan);
          } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        VolumeMeter meter;
        // A level is fed first, so the bar would have something to show if the range were usable.
        feed (meter, 0.5f);
        c.spoil (meter);

        VolumeMeterComponent bar (meter, 0);
        // No scale marks are given for a range that cannot map levels.
        EXPECT_TRUE (bar.getScaleMarks().isEmpty());

        const auto image = render (bar);
        // Two points near the left corners and one near the right edge must all be dark red,
        // whatever level was fed.
        for (const auto& p : { juce::Point<int> (1, 1), juce::Point<int> (5, 45), juce::Point<int> (298, 25) })
            EXPECT_EQ (image.getPixelAt (p.x, p.y), darkRed) << p.toString();

        // The notice in white, somewhere in the middle.
        auto white = 0;
        for (int x = 0; x < 300; ++x)
            white += image.getPixelAt (x, 25).getBrightness() > 0.8f ? 1 : 0;
        EXPECT_GT (white, 5);
    }
}

TEST (VolumeMeterView, EditorStacksTwoBarsFivePixelsApart)
{
    VolumeMeter meter;
    tqfx::VolumeMeterEditor editor (meter);
    ASSERT_EQ (editor.getBounds(), juce::Rectangle<int> (0, 0, 200, 55));

    const struct
    {
        int height;
        juce::Rectangle<int> top, bottom;
    } cases[] = {
        { 55, { 0, 0, 200, 25 }, { 0, 30, 200, 25 } },
        { 5, { 0, 0, 200, 0 }, { 0, 5, 200, 0 } },
        { 6, { 0, 0, 200, 0 }, { 0, 6, 200, 0 } },
        { 7, { 0, 0, 200, 1 }, { 0, 6, 200, 1 } },
        { 2, { 0, 0, 200, 0 }, { 0, 2, 200, 0 } },
    };

    for (const auto& c : cases)
    {
        editor.setSize (200, c.height);
        // Each bar gets (height - 5) / 2 rounded down and never below 0, and the second bar sits
        // flush with the bottom: height 55 gives 25 and y 30, height 7 gives 1 and y 6, and
        // heights 2, 5 and 6 give empty bars with the second at y equal to the height.
        EXPECT_EQ (editor.getChannelComponent (0).getBounds(), c.top) << "height " << c.height;
        EXPECT_EQ (editor.getChannelComponent (1).getBounds(), c.bottom) << "height " << c.height;
        EXPECT_EQ (editor.getChannelComponent (1).getChannel(), 1);
    }
}

TEST (VolumeMeterView, Snapshots)
{
    VolumeMeter meter;
    meter.markerLevels.add (0.25f);
    feed (meter, 0.3f);
    tqfx::VolumeMeterEditor editor (meter);
    nodeviewtest::saveSnapshots (editor, "volume-meter-editor");

    VolumeMeterComponent bar (meter, 0);
    nodeviewtest::saveSnapshots (bar, "volume-meter-bar");

    // Settings change on the same meter between snapshots, so each image shows the state left by
    // the lines above it: first a 24 dB top, then a minimum above the maximum.
    setPlain (*meter.max, std::pow (10.0f, 1.2f));
    nodeviewtest::saveSnapshots (bar, "volume-meter-bar-24dB");

    setPlain (*meter.min, 2.0f);
    setPlain (*meter.max, 0.5f);
    nodeviewtest::saveSnapshots (bar, "volume-meter-bar-invalid");
}
} // namespace
