/*
 * Checks the small sprite components that size themselves from GraphicsResource. For
 * SpriteComponent, it checks how a frame index and a state pick a column and row. For
 * SpriteButton, it checks the state-to-frame table, insets and hit area. It also checks that
 * SpriteAnimation loops its frames on a timer that runs while visible, and that ImageComponent
 * draws whole images and partial repaints. Pixel checks render the component at a scale and
 * compare it with frames cut from the artwork files.
 */
#include "ComponentSnapshot.h"

#include <ui/GraphicsResource.h>
#include <ui/ImageComponent.h>
#include <ui/SpriteAnimation.h>
#include <ui/SpriteButton.h>
#include <ui/SpriteComponent.h>

#include <gtest/gtest.h>

namespace
{
using qelo::test::artworkFile;
using qelo::test::loadSheetFrame;
using qelo::test::regionMatches;
using qelo::test::renderComponent;

TEST (SpriteComponent, FrameIndexRunsAlongTheLongAxis)
{
    struct Case
    {
        const char* sprite;
        int index, state;
        int column, row;
    };
    // trim is 4 x 128, so index 5 goes to row 5 and state 2 to column 2. trim-meter is 1 x 128, so
    // index 127 is row 127. For a 1 x 1 sheet index 3 becomes column 3 and state 1 row 1.
    const Case cases[] = {
        { "trim", 5, 2, 2, 5 }, // 4 x 128: index down the rows, state across
        { "trim-meter", 127, 0, 0, 127 },
        { "background", 3, 1, 3, 1 }, // 1 x 1: equal counts take the index as column
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.sprite);
        SpriteComponent sprite;
        sprite.setTopLeftPosition (30, 40);
        sprite.setSprite (c.sprite);

        // setSprite sizes the component to one frame and keeps its top-left position.
        EXPECT_EQ (sprite.getBounds(), GraphicsResource::getInstance()->getFrameBounds (c.sprite) + juce::Point<int> (30, 40));
        sprite.setFrame (c.index, c.state);
        EXPECT_EQ (sprite.getFrameColumn(), c.column);
        EXPECT_EQ (sprite.getFrameRow(), c.row);
    }
}

TEST (SpriteButton, StateFramesFollowTheSettersInOrder)
{
    struct Case
    {
        bool disabled, toggled, over, down;
        int row;
    };

    SpriteButton defaults;
    // By default disabled and toggled alone fall back to row 0, and every case with down set shows
    // row 2.
    const Case defaultCases[] = {
        { false, false, false, false, 0 },
        { false, false, true, false, 1 },
        { false, false, false, true, 2 },
        { false, false, true, true, 2 }, // pressed wins over mouse over
        { true, false, false, false, 0 },
        { false, true, true, false, 1 },
        { true, true, true, true, 2 },
    };
    for (const auto& c : defaultCases)
        EXPECT_EQ (defaults.getStateFrame (SpriteButton::stateIndex (c.disabled, c.toggled, c.over, c.down)), juce::Point<int> (0, c.row))
            << c.disabled << c.toggled << c.over << c.down;

    // The call that runs last owns the states it shares with earlier ones.
    SpriteButton overLast;
    overLast.setDownFrame (2);
    overLast.setOverFrame (1);
    overLast.setDisabledFrame (3);
    // The cases below show the order at work. Down with over gives 1 because setOverFrame ran
    // after setDownFrame. Disabled with over gives 3 because setDisabledFrame ran later still.
    // Toggled alone gives 4, from the last call.
    overLast.setStateFrames (8, 8 + 4 + 2 + 1, { 0, 4 });
    const Case orderedCases[] = {
        { false, false, true, true, 1 },
        { false, false, false, true, 2 },
        { true, false, false, false, 3 },
        { true, false, true, false, 3 },
        { false, true, false, false, 4 },
        { false, true, true, false, 1 },
    };
    for (const auto& c : orderedCases)
        EXPECT_EQ (overLast.getStateFrame (SpriteButton::stateIndex (c.disabled, c.toggled, c.over, c.down)), juce::Point<int> (0, c.row))
            << c.disabled << c.toggled << c.over << c.down;
}

TEST (SpriteButton, InsetsGrowTheClickableAreaAroundThePicture)
{
    SpriteButton button;
    button.setTopLeftPosition (100, 50);
    button.setSprite ("gui-size-default"); // 44 x 16 frames
    button.setInsets ({ 15, 20, 15, 20 });

    // Left and right insets of 20 and top and bottom of 15: x 100 - 20 = 80, y 50 - 15 = 35, width
    // 44 + 40 = 84, height 16 + 30 = 46.
    EXPECT_EQ (button.getBounds(), juce::Rectangle<int> (80, 35, 84, 46));

    // The picture stays in its 44 x 16 area; the margin around it stays clear.
    const auto render = renderComponent (button, 1.0f);
    const auto frame = loadSheetFrame (artworkFile ("tone", "gui-size-default.png"), 1, 3, 0, 0);
    EXPECT_TRUE (regionMatches (render, { 20, 15, 44, 16 }, frame));
    EXPECT_TRUE (qelo::test::regionIsColour (render, { 0, 0, 84, 15 }, juce::Colours::transparentBlack));

    button.setSprite ("gui-size-default");
    // Setting the sprite again drops the insets: bounds shrink to the bare frame at the current
    // top-left position.
    EXPECT_EQ (button.getBounds(), juce::Rectangle<int> (80, 35, 44, 16));
}

TEST (SpriteButton, HitAreaLimitsClicksWhenItHasAnArea)
{
    SpriteButton button;
    button.setSprite ("save-new-button"); // 118 x 42
    EXPECT_TRUE (button.hitTest (100, 30));

    button.setHitArea ({ 2, 2, 0, 10 });
    // A hit area of zero width keeps the default test, so the point outside that area still hits.
    EXPECT_TRUE (button.hitTest (100, 30)); // no width: the default test

    button.setHitArea ({ 2, 2, 10, 10 });
    // The area covers x and y from 2 to 11: 11 is inside, 12 is past the right edge, y 1 is above
    // the top, and the corner (2, 2) counts.
    EXPECT_TRUE (button.hitTest (11, 5));
    EXPECT_FALSE (button.hitTest (12, 5));
    EXPECT_FALSE (button.hitTest (5, 1));
    EXPECT_TRUE (button.hitTest (2, 2));
}

TEST (SpriteAnimation, PlaysEveryRowAndLoopsWhileVisible)
{
    SpriteAnimation animation;
    animation.setSprite ("plugin-logo"); // 1 x 6 frames of 107 x 44
    // The bounds are one frame, not the whole 6-frame sheet.
    ASSERT_EQ (animation.getBounds(), juce::Rectangle<int> (107, 44));

    animation.setVisible (true);
    EXPECT_TRUE (animation.isTimerRunning());

    const auto file = artworkFile ("tone", "plugin-logo.png");
    // Ticks 0 to 6 cover all six rows and one wrap, so tick 6 shows row 0 again. Calling
    // timerCallback directly steps one frame without waiting for the timer.
    for (int tick = 0; tick <= 6; ++tick)
    {
        SCOPED_TRACE (tick);
        const auto render = renderComponent (animation, 1.0f);
        EXPECT_EQ (animation.getCounter(), tick % 6);
        EXPECT_TRUE (regionMatches (render, render.getBounds(), loadSheetFrame (file, 1, 6, 0, tick % 6)));
        animation.timerCallback();
    }

    animation.setVisible (false);
    EXPECT_FALSE (animation.isTimerRunning());
}

TEST (ImageComponent, TakesTheBaseSizeAndDrawsTheWholeImage)
{
    ImageComponent image;
    image.setTopLeftPosition (7, 9);
    image.setImage ("tooltip-mid");
    // The size is the base image's 169 x 81, and the component takes no mouse clicks for itself or
    // its children.
    EXPECT_EQ (image.getBounds(), juce::Rectangle<int> (7, 9, 169, 81));
    bool self = true, children = true;
    image.getInterceptsMouseClicks (self, children);
    EXPECT_FALSE (self || children);

    for (float scale : { 1.0f, 2.0f })
    {
        const auto render = renderComponent (image, scale);
        // At scale 2 the render must equal the "@2x" file pixel for pixel.
        const auto expected = juce::ImageFileFormat::loadFrom (artworkFile ("tone", scale > 1.0f ? "tooltip-mid@2x.png" : "tooltip-mid.png"));
        EXPECT_TRUE (regionMatches (render, render.getBounds(), expected)) << scale;
    }
}

TEST (ImageComponent, ARepaintOfPartsDrawsThemAsTheWholeImageWould)
{
    ImageComponent image;
    image.setImage ("tooltip-mid");

    // Two separate areas, as a window repaints two meters at once.
    juce::RectangleList<int> parts;
    parts.add ({ 10, 20, 30, 15 });
    parts.add ({ 120, 5, 13, 40 });

    for (float scale : { 1.0f, 2.0f })
    {
        const auto whole = renderComponent (image, scale);
        juce::Image partial (juce::Image::ARGB, whole.getWidth(), whole.getHeight(), true);
        {
            juce::Graphics g (partial);
            g.addTransform (juce::AffineTransform::scale (scale));
            g.reduceClipRegion (parts);
            image.paintEntireComponent (g, true);
        }

        for (const auto& part : parts)
        {
            // Logical rectangles times the scale give the pixel area to compare in the render.
            const auto region = part * (int) scale;
            EXPECT_TRUE (regionMatches (partial, region, whole.getClippedImage (region).createCopy())) << scale;
        }
        // (80, 60) lies in neither part and must stay transparent, so drawing kept to the clip.
        EXPECT_EQ (partial.getPixelAt (juce::roundToInt (80 * scale), juce::roundToInt (60 * scale)).getAlpha(), 0) << scale;
    }
}
} // namespace
