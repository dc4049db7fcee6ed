// Each sprite-drawn control rendered at scale 1 and 2 must show exactly the frame of its sheet
// that its state selects (the "@2x" sheet at scale 2). The renders are saved under
// <build>/renders for a person to look at.

#include "ComponentSnapshot.h"

#include <tqfx/VolumeMeter.h>
#include <ui/SpriteButton.h>
#include <ui/SpriteHorizontalSlider.h>
#include <ui/SpriteKnob.h>
#include <ui/SpriteVolumeMeter.h>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace
{
using namespace qelo::test;

// Names the sheet file without its extension, the sheet's grid and the one frame the render must
// equal.
struct Expected
{
    const char* sheet;
    int columns, rows, column, row;
};

// For scale 1 and then 2, renders the component, saves the render, then cuts the expected frame
// from the ".png" or "@2x.png" file. The whole render must match that frame, so the component's
// render at each scale must be exactly one frame of the matching file.
void expectRendersShow (juce::Component& component, const juce::String& renderName, const Expected& e)
{
    for (int scale : { 1, 2 })
    {
        SCOPED_TRACE (renderName + " at " + juce::String (scale) + "x");
        const auto render = renderComponent (component, (float) scale);
        // Saved before the comparison, so a failing render is still on disk to inspect.
        saveRender (render, renderName + "@" + juce::String (scale) + "x");

        const auto file = artworkFile ("tone", juce::String (e.sheet) + (scale == 2 ? "@2x.png" : ".png"));
        const auto frame = loadSheetFrame (file, e.columns, e.rows, e.column, e.row);
        // ASSERT leaves this helper call when the artwork is missing instead of comparing against
        // an invalid image.
        ASSERT_TRUE (frame.isValid()) << file.getFullPathName();
        EXPECT_TRUE (regionMatches (render, render.getBounds(), frame));
    }
}

TEST (Renders, KnobShowsTheRowOfItsValue)
{
    struct Case
    {
        double value;
        bool inverted;
        int column, row;
    };
    // The row is the value times 127, rounded: 0.5 gives 63.5, so 64, and 0.8 gives 101.6, so 102.
    // Inverted counts from the other end, so 0.5 gives 127 - 64 = 63. The column comes from
    // setStateColumn for the normal state.
    const Case cases[] = { { 0.0, false, 0, 0 }, { 0.5, false, 0, 64 }, { 1.0, false, 0, 127 }, { 0.5, true, 0, 63 }, { 0.8, false, 3, 102 } };

    for (const auto& c : cases)
    {
        SpriteKnob knob;
        knob.setSprite ("trim");
        knob.invertFrames = c.inverted;
        knob.setStateColumn (c.column, SpriteSlider::normalState);
        knob.setValue (c.value, juce::sendNotificationSync);

        expectRendersShow (knob, "knob-trim-" + juce::String (c.value) + (c.inverted ? "-inverted" : "") + "-column" + juce::String (c.column),
                           { "trim", 4, 128, c.column, c.row });
    }
}

TEST (Renders, ButtonShowsOneRowPerState)
{
    // The row follows the button state: normal 0, over 1, down 2, in a sheet of 4 rows.
    const std::pair<juce::Button::ButtonState, int> states[] = {
        { juce::Button::buttonNormal, 0 }, { juce::Button::buttonOver, 1 }, { juce::Button::buttonDown, 2 }
    };

    for (const auto& [state, row] : states)
    {
        SpriteButton button;
        button.setSprite ("undo-button");
        button.setState (state);
        expectRendersShow (button, "button-undo-state" + juce::String ((int) state), { "undo-button", 1, 4, 0, row });
    }
}

TEST (Renders, HorizontalSliderShowsTheRowOfItsValue)
{
    struct Case
    {
        double value;
        int column, row;
    };
    // 0.25 × 127 = 31.75 rounds to row 32; the second case also takes column 1 through
    // setStateColumn.
    const Case cases[] = { { 0.25, 0, 32 }, { 1.0, 1, 127 } };

    for (const auto& c : cases)
    {
        SpriteHorizontalSlider slider;
        slider.setSprite ("hpf-slider");
        slider.setStateColumn (c.column, SpriteSlider::normalState);
        slider.setValue (c.value, juce::sendNotificationSync);
        expectRendersShow (slider, "slider-hpf-" + juce::String (c.value), { "hpf-slider", 2, 128, c.column, c.row });
    }
}

TEST (Renders, MeterShowsItsLevelOrSolidRed)
{
    // A meter without a source renders solid red at both scales.
    tqfx::VolumeMeter node;
    SpriteVolumeMeter meter;
    meter.setSprite ("trim-meter");

    // No node yet: the error state.
    for (int scale : { 1, 2 })
    {
        const auto render = renderComponent (meter, (float) scale);
        saveRender (render, "meter-trim-unbound@" + juce::String (scale) + "x");
        EXPECT_TRUE (regionIsColour (render, render.getBounds(), juce::Colour (0xffff0000))) << scale;
    }

    meter.setSource (&node, 0);
    // Levels map to rows in the same way as slider values: 0.5 gives 64, 1.0 gives 127, 0.0 gives
    // 0.
    for (const auto& [level, row] : { std::pair<float, int> { 0.5f, 64 }, { 1.0f, 127 }, { 0.0f, 0 } })
    {
        meter.setLevel (level);
        expectRendersShow (meter, "meter-trim-" + juce::String (level), { "trim-meter", 1, 128, 0, row });
    }

    // A display range whose minimum lies above its maximum is an error as well.
    node.min->setValueNotifyingHost (node.min->convertTo0to1 (2.0f));
    // The minimum is set to 2 in plain units, which puts it above the maximum; the meter stays
    // bound but must render red again.
    ASSERT_TRUE (node.rangeInvalid);
    const auto render = renderComponent (meter, 1.0f);
    EXPECT_TRUE (regionIsColour (render, render.getBounds(), juce::Colour (0xffff0000)));
}
} // namespace
