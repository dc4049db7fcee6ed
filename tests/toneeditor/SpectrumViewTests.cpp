// The spectrum view over a real analyser node fed with speech-like input: it repaints once per
// finished analyser frame, draws the analyser's points as one line, and nothing while disabled or
// hidden.

#include "ComponentSnapshot.h"
#include "ToneEditorTestSupport.h"

#include <tone/editor/FFTDisplayComponent.h>
#include <tqfx/FFTDisplay.h>
#include <tqfx/Utilities.h>

#include <gtest/gtest.h>

using namespace qelo::test;

namespace
{
// Each block advances `played` by 256 samples, so at this rate a block covers about 5.3 ms of
// input.
constexpr double rate = 48000.0;
constexpr int blockSize = 256;

class SpectrumView : public testing::Test
{
protected:
    void SetUp() override
    {
        analyser.prepareToPlay (rate, blockSize);
        view.setBounds (0, 0, 332, 125);
        // The display area is read from the view's bounds, so the bounds must be set first; this
        // maps 20 Hz to 20 kHz on a log scale onto the whole 332 x 125 view.
        analyser.setDisplayArea (tqfx::makeLogRange (20.0f, 20000.0f), view.getLocalBounds().toFloat());
        // With the timer stopped, every repaint the counter sees comes from an explicit
        // timerCallback call.
        view.stopTimer(); // the tests tick it themselves
        view.setVisible (true);
    }

    /** Plays blocks until the analyser has finished another frame. */
    void playUntilNextFrame()
    {
        // Stops once the frame counter moves, or after 1000 blocks (about 5.3 s of input); a
        // failed ASSERT here returns only from this helper.
        const auto start = analyser.getFrameCounter();
        juce::AudioBuffer<float> block (2, blockSize);
        juce::MidiBuffer midi;
        for (int i = 0; i < 1000 && analyser.getFrameCounter() == start; ++i)
        {
            // Passing the running sample count keeps the signal and its random seed continuing
            // from block to block instead of repeating the same block.
            fillSpeechLike (block, rate, played);
            played += blockSize;
            analyser.processBlock (block, midi);
        }
        ASSERT_NE (analyser.getFrameCounter(), start);
    }

    tqfx::FFTDisplay analyser;
    FFTDisplayComponent view { &analyser };
    juce::int64 played = 0;
};

/** Pixels drawn, and how many of them are the line's colour without blending. */
std::pair<int, int> countDrawn (const juce::Image& image)
{
    // `drawn` counts every pixel that is not fully transparent; `solid` counts only exact matches
    // of the line colour, so pixels blended by antialiasing are left out.
    int drawn = 0, solid = 0;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
        {
            const auto c = image.getPixelAt (x, y);
            drawn += c.getAlpha() > 0 ? 1 : 0;
            solid += c == juce::Colour (FFTDisplayComponent::lineColour) ? 1 : 0;
        }
    return { drawn, solid };
}
} // namespace

TEST_F (SpectrumView, RepaintsOnlyWhereTheLineMovesWhenTheAnalyserHasANewFrame)
{
    // Eight finished frames give the analyser a spectrum worth drawing before the counter is
    // attached.
    for (int frame = 0; frame < 8; ++frame)
        playUntilNextFrame();
    // Attaching resets both tallies, so only the ticks below are counted.
    auto& counter = RepaintCounter::attachTo (view);

    view.timerCallback(); // the first tick draws everything
    EXPECT_EQ (counter.repaints, 1);
    EXPECT_EQ (counter.areas.getBounds(), view.getLocalBounds());
    // Two more ticks with no new analyser frame must leave the count at one.
    view.timerCallback();
    view.timerCallback();
    EXPECT_EQ (counter.repaints, 1);

    // A new frame: every pixel of the old and the new line within the screen, never the strip
    // below it.
    const auto lineAt = [&]
    { return FFTDisplayComponent::createSpectrumPath (analyser.getSpectrumPoints(), 0.5f, 0.5f); };
    const auto before = lineAt();
    playUntilNextFrame();
    const auto after = lineAt();
    // Clears the first tick's full-view repaint so that only the new frame's areas are checked.
    counter.repaints = 0;
    counter.areas.clear();
    view.timerCallback();
    ASSERT_GT (counter.repaints, 0);

    // The top 104 of the view's 125 rows; the 21-row strip below must never be repainted for a
    // spectrum change.
    const auto screen = juce::Rectangle<int> (0, 0, 332, 104);
    EXPECT_TRUE (screen.contains (counter.areas.getBounds())) << counter.areas.getBounds().toString();
    for (const auto* line : { &before, &after })
    {
        // Each flattened segment is sampled at t = 0, 0.25, 0.5, 0.75 and 1, so the old and the
        // new line are both covered along their length.
        juce::PathFlatteningIterator it (*line);
        while (it.next())
            for (float t = 0.0f; t <= 1.0f; t += 0.25f)
            {
                const auto p = juce::Point<float> (it.x1 + (it.x2 - it.x1) * t, it.y1 + (it.y2 - it.y1) * t);
                // Points within one pixel of the screen's edge are skipped, because rounding them
                // to integers could put them on the border.
                if (screen.toFloat().reduced (1.0f).contains (p))
                {
                    EXPECT_TRUE (counter.areas.containsPoint (p.toInt())) << p.toString();
                }
            }
    }

    // No new frame, no repaint.
    counter.repaints = 0;
    view.timerCallback();
    EXPECT_EQ (counter.repaints, 0);
    // The view owns the counter, so this detaches and deletes it and leaves later painting of the
    // view to work as before.
    view.setCachedComponentImage (nullptr);
}

TEST_F (SpectrumView, DrawsTheLineOnlyWhileEnabledAndVisible)
{
    for (int frame = 0; frame < 8; ++frame)
        playUntilNextFrame();
    // More than ten points make the rendered line large enough for the pixel counts below.
    ASSERT_GT (analyser.getSpectrumPoints().size(), 10);
    view.timerCallback();

    juce::Component parent;
    // The parent exists so that disabling it can disable the view.
    parent.addAndMakeVisible (view);

    struct Case
    {
        bool parentEnabled, visible, drawn;
    };
    // The cases are shown, disabled through the parent, and hidden; only the first may draw.
    for (const auto& c : { Case { true, true, true }, Case { false, true, false }, Case { true, false, false } })
    {
        parent.setEnabled (c.parentEnabled);
        view.setVisible (c.visible);
        for (int scale : { 1, 2 })
        {
            const auto render = renderComponent (view, (float) scale);
            saveRender (render, juce::String ("spectrum-") + (c.drawn ? "shown" : c.visible ? "disabled"
                                                                                            : "hidden") +
                                    "@" + juce::String (scale) + "x");
            const auto [drawn, solid] = countDrawn (render);
            if (c.drawn)
            {
                // The threshold grows with scale: at least 101 pixels at 1x and 201 at 2x.
                EXPECT_GT (drawn, 100 * scale) << scale;
                EXPECT_GT (solid, 0) << scale;
            }
            else
            {
                EXPECT_EQ (drawn, 0) << c.parentEnabled << c.visible << " at " << scale;
            }
        }
    }
    // Detaches the fixture's view before the local parent is destroyed.
    parent.removeChildComponent (&view);
}

TEST (SpectrumPath, StraightOrSmoothThroughEveryPoint)
{
    using Points = juce::Array<juce::Point<float>>;
    using P = juce::Point<float>;
    // The five points alternate up and down, so a smoothed path has to bend away from its chords.
    const Points zigzag { P (0, 50), P (20, 10), P (40, 60), P (60, 20), P (80, 40) };

    struct Case
    {
        const char* what;
        Points points;
        float factor;
        bool straight;
    };
    // One point, two points and zero curve factors all leave nothing to smooth, so those cases
    // must keep to straight chords.
    const Case cases[] = {
        { "one point", Points { P (5, 7) }, 0.5f, true },
        { "two points", Points { P (0, 10), P (30, 40) }, 0.5f, true },
        { "curve factors 0", zigzag, 0.0f, true },
        { "curve factors 0.5", zigzag, 0.5f, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto path = FFTDisplayComponent::createSpectrumPath (c.points, c.factor, c.factor);

        // It starts at the first point, ends at the last and passes through every one.
        EXPECT_EQ (path.getPointAlongPath (0.0f), c.points.getFirst());
        EXPECT_LT (path.getCurrentPosition().getDistanceFrom (c.points.getLast()), 1.0e-4f);
        for (const auto& p : c.points)
        {
            juce::Point<float> nearest;
            path.getNearestPoint (p, nearest);
            EXPECT_LT (nearest.getDistanceFrom (p), 0.05f) << p.toString();
        }

        // Between neighbours it keeps to the chord, or bends away from it.
        float largestBend = 0.0f;
        for (int i = 1; i < c.points.size(); ++i)
        {
            const juce::Line<float> chord (c.points[i - 1], c.points[i]);
            // Nine interior samples per chord (t from 0.1 to 0.9); the largest distance from the
            // path over all chords is kept.
            for (float t = 0.1f; t < 1.0f; t += 0.1f)
            {
                const auto onChord = chord.getPointAlongLineProportionally (t);
                juce::Point<float> nearest;
                path.getNearestPoint (onChord, nearest);
                largestBend = std::max (largestBend, nearest.getDistanceFrom (onChord));
            }
        }
        // Straight cases stay within 0.05 pixels of every chord, while the smoothed zigzag must
        // bend more than a pixel away somewhere.
        if (c.straight)
        {
            EXPECT_LT (largestBend, 0.05f);
        }
        else
            EXPECT_GT (largestBend, 1.0f);
    }

    // No points at all: nothing but a zero-length line at the origin.
    EXPECT_TRUE (FFTDisplayComponent::createSpectrumPath ({}, 0.5f, 0.5f).getBounds().isEmpty());
}
