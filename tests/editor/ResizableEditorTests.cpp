// The resizable wrapper: its sizes for each "uiScale", the host-resizable state, a host that
// forces another aspect ratio, and the size buttons reaching every open editor.

#include "EditorTestSupport.h"

#include <processor/SettingsFile.h>

#include <limits>

using namespace edtest;
using qelo::test::pumpUntil;

namespace
{
/** An editor of the tone layout's size with nothing placed. */
struct ToneSizedEditor : public QeloAudioProcessorEditor
{
    // The base layout is 420 x 625, against the rider layout's 790 x 434.
    explicit ToneSizedEditor (QeloAudioProcessor& p)
        : QeloAudioProcessorEditor (p, 420, 625)
    {
    }
    void setupGraphics() override {}
    void setupComponents() override {}
    void layoutComponents() override {}
};

// Only direct children are searched for a ResizableCornerComponent.
bool hasCornerResizer (const juce::Component& c)
{
    for (auto* child : c.getChildren())
        if (dynamic_cast<juce::ResizableCornerComponent*> (child) != nullptr)
            return true;
    return false;
}

// mat00 is the horizontal scale factor; it is read as the content scale because the transforms
// checked here have no rotation.
float contentScale (const juce::AffineTransform& t) { return t.mat00; }
} // namespace

TEST_F (EditorFixture, WrapperSizeFollowsUiScaleAtTheBaseAspectRatio)
{
    struct Case
    {
        int percent;
        juce::Point<int> tone, rider;
    };
    // Sizes are the base size times the percentage, rounded down: 625 * 0.5 = 312.5 gives 312, 434
    // * 1.2 = 520.8 gives 520, and 625 * 1.75 = 1093.75 gives 1093.
    const Case cases[] = {
        { 50, { 210, 312 }, { 395, 217 } },
        { 80, { 336, 500 }, { 632, 347 } },
        { 100, { 420, 625 }, { 790, 434 } },
        { 120, { 504, 750 }, { 948, 520 } },
        { 150, { 630, 937 }, { 1185, 651 } },
        // Written by hand: any percentage up to 400 is taken.
        { 175, { 735, 1093 }, { 1382, 759 } },
        { 400, { 1680, 2500 }, { 3160, 1736 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.percent);
        settings().setValue ("uiScale", c.percent);

        ResizableEditor<ToneSizedEditor> tone (*processor, 1.0f);
        EXPECT_EQ (juce::Point<int> (tone.getWidth(), tone.getHeight()), c.tone);

        Wrapper rider (*processor, 1.0f);
        EXPECT_EQ (juce::Point<int> (rider.getWidth(), rider.getHeight()), c.rider);
        // A usable scale fixes the size, so the host cannot resize the wrapper and it has no
        // corner resizer.
        EXPECT_FALSE (rider.isResizable());
        EXPECT_FALSE (hasCornerResizer (rider));

        // The content keeps its base layout and is scaled to fill.
        EXPECT_EQ (rider.content->getBounds(), juce::Rectangle<int> (0, 0, 790, 434));
        // The scale is the smaller of the two ratios; at 50 percent both are 0.5, since 217 / 434
        // = 395 / 790.
        EXPECT_NEAR (contentScale (rider.content->getTransform()), juce::jmin (c.rider.y / 434.0f, c.rider.x / 790.0f), 1.0e-6f);
    }
}

TEST_F (EditorFixture, WrapperWithoutAUsableScaleKeepsItsSizeAndLetsTheHostResize)
{
    struct Case
    {
        const char* what;
        juce::var value; // void: no key
        bool resizable;
    };
    // A missing key or a damaged value gives a fixed 790 x 434 wrapper. Zero, negative or
    // non-numeric values keep the base size but hand resizing to the host.
    const Case cases[] = {
        { "missing", juce::var(), false },
        { "zero", juce::var (0), true },
        { "negative", juce::var (-20), true },
        { "not a number", juce::var ("big"), true },
        // Larger than any display, or a number that is not a whole one: a damaged value, read
        // as no key (the leading digits of "1e3" once gave 1 percent, a 7 x 4 editor).
        { "401", juce::var (401), false },
        { "1000000", juce::var (1000000), false },
        { "INT_MAX", juce::var (std::numeric_limits<int>::max()), false },
        { "1e3", juce::var ("1e3"), false },
        { "1e309", juce::var ("1e309"), false },
        { "4e2", juce::var ("4e2"), false },
        { "1.5", juce::var ("1.5"), false },
        { "150.0", juce::var ("150.0"), false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        if (c.value.isVoid())
            settings().removeValue ("uiScale");
        else
            settings().setValue ("uiScale", c.value);

        Wrapper wrapper (*processor, 1.0f);
        EXPECT_EQ (wrapper.getBounds(), juce::Rectangle<int> (0, 0, 790, 434));
        EXPECT_EQ (wrapper.isResizable(), c.resizable);
        EXPECT_EQ (hasCornerResizer (wrapper), c.resizable);

        if (c.resizable)
        {
            // A resize by the host or the corner keeps the aspect ratio; the content follows.
            wrapper.setBoundsConstrained ({ 0, 0, 1580, 500 });
            EXPECT_NEAR ((double) wrapper.getWidth() / wrapper.getHeight(), 790.0 / 434.0, 0.01);
            EXPECT_NEAR (contentScale (wrapper.content->getTransform()), wrapper.getWidth() / 790.0f, 0.01f);
        }
    }
}

TEST_F (EditorFixture, TheSizeButtonsShowTheScaleTheWrapperTakesAndOpeningWritesNothing)
{
    struct Case
    {
        const char* text;
        int width;               // 0: host-resizable at the base size
        const char* highlighted; // "": none
    };
    // " +120 " shows that surrounding spaces and a plus sign are still read as 120, giving 948.
    // Values rejected as damaged fall back to 100 percent, while "big" and "-50" leave every
    // button unlit.
    const Case cases[] = {
        { " +120 ", 948, "uiscale_120" },
        { "4e2", 790, "uiscale_100" },
        { "1e309", 790, "uiscale_100" },
        { "401", 790, "uiscale_100" },
        { "big", 0, "" },
        { "-50", 0, "" },
    };

    // Set before the loop, so any write this causes lands before each case takes its "before"
    // snapshot.
    settings().setValue ("FirstRun", false);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String ("'") + c.text + "'");
        settings().setValue ("uiScale", c.text);
        juce::MemoryBlock before;
        // The raw bytes of the settings file are compared after the editor closes, proving that
        // opening and closing it wrote nothing.
        ASSERT_TRUE (SettingsFile::getFile().loadFileAsData (before));

        auto wrapper = openEditor (*processor);
        EXPECT_EQ (wrapper->getWidth(), c.width == 0 ? 790 : c.width);
        EXPECT_EQ (wrapper->isResizable(), c.width == 0);
        for (auto& button : wrapper->content->uiScaleButtons)
            EXPECT_EQ (button.getStateFrame (0).y, button.getName() == c.highlighted ? 1 : 0) << button.getName();

        wrapper.reset();
        juce::MemoryBlock after;
        ASSERT_TRUE (SettingsFile::getFile().loadFileAsData (after));
        EXPECT_EQ (after, before);
        // The stored text stays exactly as written and is not normalised to the scale that was
        // used.
        EXPECT_EQ (settings().getValue ("uiScale"), c.text);
    }
}

TEST_F (EditorFixture, WrapperForcedToAnotherAspectRatioScalesByTheSmallerFactorFromTheCorner)
{
    Wrapper wrapper (*processor, 1.0f);

    struct Case
    {
        int width, height;
        float scale;
    };
    // The scale is the smaller ratio: 1000 x 434 gives min(1000/790, 1) = 1, 395 x 434 gives
    // min(0.5, 1) = 0.5, and 1580 x 651 gives min(2, 1.5) = 1.5. A zero translation keeps the
    // content anchored at the top-left corner.
    for (const auto& c : { Case { 1000, 434, 1.0f }, Case { 395, 434, 0.5f }, Case { 1580, 651, 1.5f } })
    {
        wrapper.setSize (c.width, c.height);
        EXPECT_FLOAT_EQ (contentScale (wrapper.content->getTransform()), c.scale);
        EXPECT_EQ (wrapper.content->getTransform().getTranslationX(), 0.0f);
        EXPECT_EQ (wrapper.content->getTransform().getTranslationY(), 0.0f);
        EXPECT_EQ (wrapper.content->getBounds(), juce::Rectangle<int> (0, 0, 790, 434));
    }
}

TEST_F (EditorFixture, SizeButtonsResizeEveryOpenEditorOfTheProduct)
{
    // A second processor with its own editor checks that a button on one editor also resizes the
    // other.
    auto secondProcessor = makeProcessor();
    auto a = openEditor (*processor);
    auto b = openEditor (*secondProcessor);
    auto& editor = *a->content;

    // No key yet: the 100 percent button is the current one.
    EXPECT_EQ (editor.uiScaleButtons[2].getStateFrame (0).y, 1);
    EXPECT_EQ (editor.uiScaleButtons[2].getName(), "uiscale_100");

    // Listed in button order, 50, 80, 100, 120 and 150 percent, each being the base size scaled
    // and rounded down.
    const juce::Point<int> sizes[] = { { 395, 217 }, { 632, 347 }, { 790, 434 }, { 948, 520 }, { 1185, 651 } };
    // This order changes the size on every click, so each wait below can only succeed through a
    // real resize.
    for (int i : { 4, 0, 3, 1, 2 })
    {
        SCOPED_TRACE (i);
        // The insets grow the click area around the sprite.
        EXPECT_EQ (editor.uiScaleButtons[i].getInsets(), juce::BorderSize<int> (15, 20, 15, 20));
        editor.uiScaleButtons[i].triggerClick();

        EXPECT_TRUE (pumpUntil ([&]
                                { return a->getWidth() == sizes[i].x && b->getWidth() == sizes[i].x; }));
        EXPECT_EQ (juce::Point<int> (b->getWidth(), b->getHeight()), sizes[i]);
        EXPECT_EQ (settings().getIntValue ("uiScale"), QeloAudioProcessorEditor::uiScaleValues[i]);

        for (int k = 0; k < 5; ++k)
        {
            // In the other editor only the chosen button's frame 0 is lit, while frame 1 has a y
            // of 1 on every button.
            EXPECT_EQ (b->content->uiScaleButtons[k].getStateFrame (0).y, k == i ? 1 : 0);
            EXPECT_EQ (b->content->uiScaleButtons[k].getStateFrame (1).y, 1);
        }
    }
}
