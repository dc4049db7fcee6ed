// The rider editor as a host opens it: every row of the layout and tooltip tables after set-up,
// the pop-ups present and hidden, placed sprites against their artwork at 1x and 2x, the
// switched-off look, and a real run of tone bursts with the history checked against the ring.

#include "ComponentSnapshot.h"
#include "EditorTestSupport.h"
#include "RiderEditorTestSupport.h"
#include "TestHelpers.h"
#include "UiTestSupport.h"
#include "ValueBoxChecks.h"

#include <editor/ResizableEditor.h>
#include <rider/editor/OmbrelAudioProcessorEditor.h>
#include <rider/editor/RiderScale.h>
#include <tqfx/Utilities.h>

#include <map>
#include <thread>

namespace
{
using namespace ridertest;
using uitest::findByName;
using Editor = OmbrelAudioProcessorEditor;
using RiderWrapper = ResizableEditor<Editor>;

/** Frame sizes of the rider artwork (base image size over the sprite grid), and the whole
    tooltip images. */
const std::map<juce::String, juce::Point<int>> frameSizes {
    { "background", { 791, 434 } },
    { "credit-screen", { 858, 502 } },
    { "plugin-logo", { 86, 34 } },
    { "undo-button", { 33, 32 } },
    { "redo-button", { 33, 32 } },
    { "prev-preset-button", { 33, 32 } },
    { "next-preset-button", { 34, 32 } },
    { "save-button", { 32, 32 } },
    { "tooltip-button", { 32, 32 } },
    { "bypass-button", { 66, 32 } },
    { "knob", { 110, 110 } },
    { "pdf-button", { 141, 35 } },
    { "update-button", { 198, 35 } },
    { "support-button", { 158, 35 } },
    { "gui-size-xs", { 13, 16 } },
    { "gui-size-s", { 7, 16 } },
    { "gui-size-default", { 44, 16 } },
    { "gui-size-l", { 6, 16 } },
    { "gui-size-xl", { 12, 16 } },
    { "close-button", { 17, 17 } },
    { "value-editor", { 51, 32 } },
    { "value-editor-wide", { 62, 32 } },
    { "ombrel-meter", { 20, 285 } },
    { "sensitivity-label", { 77, 19 } },
    { "bypass-overlay", { 632, 307 } },
    { "glare", { 631, 146 } },
    { "tooltip-bypass", { 222, 81 } },
    { "tooltip-history", { 224, 81 } },
    { "tooltip-output", { 268, 81 } },
    { "tooltip-preset", { 284, 117 } },
    { "tooltip-save-new", { 257, 81 } },
    { "tooltip-sensitivity", { 299, 81 } },
    { "tooltip-speed-knob", { 311, 81 } },
    { "tooltip-target", { 299, 127 } },
    { "tooltip-toggle", { 280, 100 } },
};

/** The editor the processor's createEditor returns, over a processor prepared at 48 kHz, with
    fresh settings and preset folders. */
struct OmbrelEditorTest : edtest::EditorFixture
{
    OmbrelEditorTest()
        : player (*processor)
        , wrapper (dynamic_cast<RiderWrapper*> (processor->createEditor()))
    {
    }

    Editor& editor() { return *wrapper->content; }

    RiderPlayer player;
    std::unique_ptr<RiderWrapper> wrapper;
};

/** A sprite frame as it shows over the background image at that place (device pixels). */
juce::Image overBackground (juce::Rectangle<int> area, int scale, const juce::Image& frame)
{
    const auto background = juce::ImageFileFormat::loadFrom (qelo::test::artworkFile ("rider", scale == 2 ? "background@2x.png" : "background.png"));
    juce::Image expected (juce::Image::ARGB, area.getWidth(), area.getHeight(), true);
    juce::Graphics g (expected);
    g.drawImageAt (background, -area.getX(), -area.getY());
    g.drawImageAt (frame, 0, 0);
    return expected;
}

/** Where a component sits among its parent's children (its z-order). */
int indexInParent (juce::Component& c)
{
    return c.getParentComponent() != nullptr ? c.getParentComponent()->getIndexOfChildComponent (&c) : -1;
}
} // namespace

TEST_F (OmbrelEditorTest, CreateEditorGivesTheRiderEditorAtItsBaseSize)
{
    ASSERT_NE (wrapper, nullptr);
    EXPECT_EQ (wrapper->getWidth(), 790);
    EXPECT_EQ (wrapper->getHeight(), 434);
    EXPECT_EQ (editor().getBounds(), juce::Rectangle<int> (0, 0, 790, 434));
    EXPECT_FALSE (wrapper->isResizable());
}

TEST_F (OmbrelEditorTest, EveryLayoutRowIsPlacedNamedAndStackedInOrder)
{
    // The layout in the order of adding: name, sprite (sized by its frame) and parent, and the
    // top-left corner or, for components without a sprite, the bounds. The value editors have no
    // name: they are the knobs' own. The credit screen renames the size buttons after their scale
    // and grows them by its click insets; the rider's layout step widens the sensitivity value's
    // box once the layout has placed it (checked below).
    enum Parent
    {
        editorParent,
        creditParent
    };
    struct Row
    {
        const char* name;
        const char* sprite;
        Parent parent;
        juce::Rectangle<int> bounds;
        const char* valueEditorOf = nullptr;
    };
    const Row rows[] = {
        { "backgroundImage", "background", editorParent, { 0, 0, 0, 0 } },
        { "creditScreenBackground", "credit-screen", creditParent, { -34, -13, 0, 0 } },
        { "pluginLogoButton", "plugin-logo", editorParent, { 15, 10, 0, 0 } },
        { "undoButton", "undo-button", editorParent, { 142, 11, 0, 0 } },
        { "redoButton", "redo-button", editorParent, { 174, 11, 0, 0 } },
        { "presetName", nullptr, editorParent, { 258, 11, 163, 32 } },
        { "presetPrevButton", "prev-preset-button", editorParent, { 420, 11, 0, 0 } },
        { "presetNextButton", "next-preset-button", editorParent, { 451, 11, 0, 0 } },
        { "presetSaveButton", "save-button", editorParent, { 494, 11, 0, 0 } },
        { "tooltipToggleButton", "tooltip-button", editorParent, { 662, 11, 0, 0 } },
        { "bypassButton", "bypass-button", editorParent, { 706, 11, 0, 0 } },
        { "speedKnob", "knob", editorParent, { 668, 81, 0, 0 } },
        { "outputGainKnob", "knob", editorParent, { 668, 232, 0, 0 } },
        { "creditPdfButton", "pdf-button", creditParent, { 90, 351, 0, 0 } },
        { "creditUpdateButton", "update-button", creditParent, { 288, 351, 0, 0 } },
        { "creditSupportButton", "support-button", creditParent, { 543, 351, 0, 0 } },
        { "creditVersionLabel", nullptr, creditParent, { 0, 195, 790, 32 } },
        { "uiscale_50", "gui-size-xs", creditParent, { 274, 19, 0, 0 } },
        { "uiscale_80", "gui-size-s", creditParent, { 327, 19, 0, 0 } },
        { "uiscale_100", "gui-size-default", creditParent, { 374, 19, 0, 0 } },
        { "uiscale_120", "gui-size-l", creditParent, { 458, 19, 0, 0 } },
        { "uiscale_150", "gui-size-xl", creditParent, { 504, 19, 0, 0 } },
        { "creditCloseButton", "close-button", creditParent, { 23, 18, 0, 0 } },
        { nullptr, "value-editor", editorParent, { 698, 60, 0, 0 }, "speedKnob" },
        { nullptr, "value-editor-wide", editorParent, { 693, 211, 0, 0 }, "outputGainKnob" },
        { "inputMeter[0]", "ombrel-meter", editorParent, { 34, 83, 0, 0 } },
        { "inputMeter[1]", "ombrel-meter", editorParent, { 59, 83, 0, 0 } },
        { "sliders", nullptr, editorParent, { 16, 77, 106, 302 } },
        { "display", nullptr, editorParent, { 122, 77, 522, 302 } },
        { "sensitivityLabel", "sensitivity-label", editorParent, { 532, 77, 0, 0 } },
        { "sensitivityValue", nullptr, editorParent, { 610, 77, 30, 19 } },
        { "bypassImage", "bypass-overlay", editorParent, { 14, 75, 0, 0 } },
        { "glareImage", "glare", editorParent, { 14, 76, 0, 0 } },
    };

    auto& e = editor();
    std::map<juce::Component*, int> lastIndex;

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.name != nullptr ? row.name : row.sprite);
        auto& parent = row.parent == creditParent ? static_cast<juce::Component&> (e.creditScreen) : e;
        auto* component = row.name != nullptr ? findByName (e, row.name) : nullptr;

        if (row.valueEditorOf != nullptr)
        {
            auto* knob = dynamic_cast<QeloSlider*> (findByName (e, row.valueEditorOf));
            ASSERT_NE (knob, nullptr);
            component = knob->getValueEditor();
            ASSERT_NE (component, nullptr);
            EXPECT_EQ (dynamic_cast<ValueEditor*> (component)->getSpriteName(), row.sprite);
        }

        ASSERT_NE (component, nullptr);
        EXPECT_EQ (component->getParentComponent(), &parent);

        // Z-order: each row above the rows added before it to the same parent.
        const auto index = indexInParent (*component);
        EXPECT_GT (index, lastIndex.count (&parent) > 0 ? lastIndex[&parent] : -1);
        lastIndex[&parent] = index;

        auto expected = row.bounds;
        if (row.sprite != nullptr)
        {
            ASSERT_EQ (frameSizes.count (row.sprite), 1u);
            expected.setSize (frameSizes.at (row.sprite).x, frameSizes.at (row.sprite).y);
        }
        if (juce::String (row.name).startsWith ("uiscale_"))
            expected = expected.expanded (20, 15);
        if (juce::String (row.name) == "sensitivityValue")
            expected = { 532, 77, 113, 19 }; // the label's and the value's places, 5 pixels wider

        EXPECT_EQ (component->getBounds(), expected);
        EXPECT_EQ (component->isVisible(), row.valueEditorOf == nullptr);
    }

    // The sensitivity's text stays where the value was placed, from 5 pixels further left.
    EXPECT_EQ (e.sensitivityValue.getTextArea(), juce::Rectangle<int> (73, 0, 35, 19));
    EXPECT_EQ (e.sensitivityValue.getTextField().getBounds(), juce::Rectangle<int> (73, 0, 37, 19));

    // The tooltips lie between the glare and the pop-ups; the pop-ups cover the editor, hidden,
    // with their panels placed.
    EXPECT_GT (indexInParent (*e.tooltips.getFirst()), indexInParent (e.glareImage));
    const std::pair<const char*, juce::Rectangle<int>> popUps[] = {
        { "*presetBrowser", { 250, 50, 289, 273 } },
        { "*deletePresetDialog", { 250, 50, 289, 147 } },
        { "*savePresetDialog", { 186, 50, 418, 200 } },
    };
    int lastPopUp = indexInParent (*e.tooltips.getLast());
    for (const auto& [name, panel] : popUps)
    {
        SCOPED_TRACE (name);
        auto* popUp = dynamic_cast<PopUpModal*> (findByName (e, name));
        ASSERT_NE (popUp, nullptr);
        EXPECT_EQ (popUp->getParentComponent(), &e);
        EXPECT_GT (indexInParent (*popUp), lastPopUp);
        lastPopUp = indexInParent (*popUp);
        EXPECT_EQ (popUp->getBounds(), e.getLocalBounds());
        EXPECT_EQ (popUp->panel.getBounds(), panel);
        EXPECT_FALSE (popUp->isVisible());
    }

    // Bound as the set-up binds them.
    EXPECT_EQ (e.speedKnob.getParameter(), processor->speed);
    EXPECT_EQ (e.outputGainKnob.getParameter(), processor->outputGain);
    EXPECT_EQ (e.sensitivityValue.getParameter(), processor->sensitivity);
    EXPECT_EQ (e.sensitivityValue.getLinkedSprite(), &e.sensitivityLabel);
    EXPECT_EQ (e.sensitivityValue.getJustification().getFlags(), 34);
    EXPECT_EQ (e.sensitivityValue.getTextField().getText(), "50%");
    EXPECT_EQ (e.inputMeter[0].getSource(), processor->inputMeter);
    EXPECT_EQ (e.inputMeter[1].getChannel(), 1);
    EXPECT_EQ (e.savePresetDialog->overwriteLibraryTooltip.getPosition(), juce::Point<int> (497, 231));
    EXPECT_EQ (e.savePresetDialog->saveExistingTooltip.getPosition(), juce::Point<int> (362, 233));
}

TEST_F (OmbrelEditorTest, EveryTooltipRowIsAHiddenImageAtItsPlace)
{
    // In the order of adding, with the controls each explains. "tooltip-bypass" (222 wide) would
    // reach a pixel past the 790-pixel editor from 569: it stands a pixel further left.
    auto& e = editor();
    struct Row
    {
        const char* image;
        juce::Point<int> position;
        juce::Array<juce::Component*> targets;
    };
    const Row rows[] = {
        { "tooltip-bypass", { 568, 43 }, { &e.bypassButton } },
        { "tooltip-toggle", { 509, 43 }, { &e.tooltipToggleButton } },
        { "tooltip-save-new", { 409, 43 }, { &e.presetSaveButton } },
        { "tooltip-preset", { 274, 43 }, { &e.presetPrevButton, &e.presetNextButton, &e.presetName } },
        { "tooltip-history", { 71, 43 }, { &e.undoButton, &e.redoButton } },
        { "tooltip-speed-knob", { 450, 176 }, { &e.speedKnob } },
        { "tooltip-output", { 484, 328 }, { &e.outputGainKnob } },
        { "tooltip-sensitivity", { 366, 94 }, { &e.sensitivityValue } },
        { "tooltip-target", { 88, 164 }, { &e.sliders } },
    };
    ASSERT_EQ (e.tooltips.size(), (int) std::size (rows));

    for (int i = 0; i < e.tooltips.size(); ++i)
    {
        const auto& row = rows[i];
        SCOPED_TRACE (row.image);
        auto* tooltip = e.tooltips[i];
        const auto size = frameSizes.at (row.image);
        EXPECT_EQ (tooltip->getImageName(), row.image);
        EXPECT_EQ (tooltip->getBounds(), juce::Rectangle<int> (row.position.x, row.position.y, size.x, size.y));
        EXPECT_TRUE (e.getLocalBounds().contains (tooltip->getBounds()));
        EXPECT_EQ (tooltip->getTargets(), row.targets);
        EXPECT_EQ (tooltip->getParentComponent(), &e);
        EXPECT_FALSE (tooltip->isVisible());
        // The first editor ever opened starts with its tooltips switched on.
        EXPECT_TRUE (tooltip->isEnabled());
    }
}

TEST_F (OmbrelEditorTest, PlacedSpritesShowTheirArtworkAtOneAndTwoTimes)
{
    struct Placed
    {
        juce::Component* component;
        const char* sprite;
        int columns, rows, column, row;
    };
    auto& e = editor();
    const Placed placed[] = {
        { &e.pluginLogoButton, "plugin-logo", 1, 6, 0, 0 },
        { &e.undoButton, "undo-button", 1, 4, 0, 3 }, // nothing to undo
        { &e.redoButton, "redo-button", 1, 4, 0, 3 },
        { &e.presetPrevButton, "prev-preset-button", 1, 3, 0, 0 },
        { &e.presetNextButton, "next-preset-button", 1, 3, 0, 0 },
        { &e.presetSaveButton, "save-button", 1, 4, 0, 1 },
        { &e.tooltipToggleButton, "tooltip-button", 1, 6, 0, 0 }, // on in the first editor
        { &e.bypassButton, "bypass-button", 1, 6, 0, 3 },         // the plug-in is on
        { &e.speedKnob, "knob", 2, 128, 0, 64 },                  // 0.5
        { &e.outputGainKnob, "knob", 2, 128, 0, 63 },             // 0 dB, a hair below mid-range
    };

    for (const auto scale : { 1, 2 })
    {
        const auto render = qelo::test::renderComponent (*wrapper, (float) scale);
        qelo::test::saveRender (render, "ridereditor/editor-" + juce::String (scale) + "x");

        for (const auto& p : placed)
        {
            SCOPED_TRACE (p.component->getName() + " at " + juce::String (scale) + "x");
            const auto file = juce::String (p.sprite) + (scale == 2 ? "@2x.png" : ".png");
            const auto frame = qelo::test::loadSheetFrame (qelo::test::artworkFile ("rider", file), p.columns, p.rows, p.column, p.row);
            ASSERT_TRUE (frame.isValid());
            const auto area = p.component->getBounds() * scale;
            EXPECT_TRUE (qelo::test::regionMatches (render, area, overBackground (area, scale, frame), 2));
        }
    }
}

TEST_F (OmbrelEditorTest, SwitchedOffTheKnobsAndTheValueGreyOutWhileTheHandlesStayUsable)
{
    auto& e = editor();
    processor->globalEnable->setValueNotifyingHost (0.0f);

    for (auto* knob : { &e.speedKnob, &e.outputGainKnob })
    {
        EXPECT_FALSE (knob->isEnabled());
        EXPECT_EQ (knob->getFrameColumn(), 1);
        EXPECT_EQ (knob->normalColumn + knob->hoverColumn + knob->dragColumn, 3);
        EXPECT_FALSE (knob->getValueEditor()->getValueText().isEnabled());
    }
    EXPECT_FALSE (e.sensitivityValue.isEnabled());
    EXPECT_FALSE (e.display.isEnabled());
    EXPECT_TRUE (e.sliders.isEnabled());

    const auto render = qelo::test::renderComponent (*wrapper, 1.0f);
    qelo::test::saveRender (render, "ridereditor/editor-off-1x");
    const auto off = qelo::test::loadSheetFrame (qelo::test::artworkFile ("rider", "knob.png"), 2, 128, 1, 64);
    EXPECT_TRUE (qelo::test::regionMatches (render, e.speedKnob.getBounds(), overBackground (e.speedKnob.getBounds(), 1, off), 2));

    // A knob ignores a drag; the target handle follows one.
    uitest::dragWithEvents (e.speedKnob, { 55.0f, 55.0f }, { 55.0f, 15.0f });
    EXPECT_FLOAT_EQ (processor->speed->get(), 0.5f);
    const auto target = e.sliders.getHandleBounds (RiderSliders::targetHandle).getCentre().toFloat();
    uitest::dragWithEvents (e.sliders, target, target.translated (0.0f, -12.0f));
    EXPECT_NEAR (decibels (processor->targetLevel->get()), -10.0f, 1.0e-3f);

    processor->globalEnable->setValueNotifyingHost (1.0f);
    EXPECT_TRUE (e.speedKnob.isEnabled());
    EXPECT_TRUE (e.speedKnob.getValueEditor()->getValueText().isEnabled());
    EXPECT_EQ (e.speedKnob.getFrameColumn(), 0);
    EXPECT_TRUE (e.sensitivityValue.isEnabled());
    EXPECT_TRUE (e.display.isEnabled());
}

TEST_F (OmbrelEditorTest, ARealRunDrawsTheLevelAndGainWhereTheHistoryRingHasThem)
{
    auto& display = editor().display;

    // Eight seconds of tone bursts while the editor is open, its display updated at 60 frames per
    // second of audio (processing runs faster than real time: the history follows the samples).
    // The first block after preparing resets the graph, and with it the history and the masks.
    player.playSamples (1);
    qelo::test::renderComponent (*wrapper, 1.0f);
    ASSERT_TRUE (display.getMask (RiderDisplay::Mask::levelFill).isValid());

    for (int frame = 0; frame < 8 * 60; ++frame)
    {
        player.playSamples (800);
        display.buildHistoryPaths();
    }

    qelo::test::pumpMessages (50); // the meters poll their node

    // Incremental updates all along: the masks were never thrown away.
    ASSERT_TRUE (display.getMask (RiderDisplay::Mask::levelFill).isValid());

    for (const auto scale : { 1.0f, 2.0f })
    {
        SCOPED_TRACE (scale);
        const auto render = qelo::test::renderComponent (*wrapper, scale);
        qelo::test::saveRender (render, "ridereditor/real-run-" + juce::String ((int) scale) + "x");
        ASSERT_EQ (display.getCachedScale(), scale);
        ASSERT_EQ (display.getLastDrawnTime(), player.newestHistoryTime());

        // The ring's entries on the display's time axis, newest at the right edge.
        struct Point
        {
            float x, level, gain;
        };
        std::vector<Point> points;
        const auto newest = player.newestHistoryTime();
        const auto samplesPerLogicalPixel = display.getSamplesPerPixel() * scale;
        processor->rider->forEachHistoryEntry ([&] (const tqfx::Rider::HistoryEntry& entry)
                                               {
                                                   const auto x = 522.0f - (float) ((double) (newest - entry.time) / samplesPerLogicalPixel);
                                                   points.push_back ({ x, decibels (entry.level), decibels (entry.gain) });
                                                   return x >= 0.0f; });
        ASSERT_GT (points.size(), 1000u);

        // Columns where level and gain hold still (inside a burst), spread over the width.
        int checked = 0;
        float lastX = 1000.0f;
        const auto targetY = RiderScale::zeroDecibelY - 6.0f * decibels (processor->targetLevel->get());

        for (size_t i = 3; i + 3 < points.size() && checked < 8; ++i)
        {
            const auto& p = points[i];
            auto still = [&] (float Point::*field, float tolerance)
            {
                for (size_t j = i - 3; j <= i + 3; ++j)
                    if (std::abs (points[j].*field - p.*field) > tolerance)
                        return false;
                return true;
            };

            const auto levelY = 59.0f - 6.0f * p.level;
            if (p.x > 505.0f || p.x < 20.0f || lastX - p.x < 50.0f || levelY > 290.0f || ! still (&Point::level, 0.3f) || ! still (&Point::gain, 0.1f))
                continue;

            lastX = p.x;
            ++checked;
            SCOPED_TRACE ("x " + juce::String (p.x) + ", level " + juce::String (p.level) + " dB, gain " + juce::String (p.gain) + " dB");

            // The mask column that holds x (a column covers [c, c + 1) of mask pixels).
            const auto column = (int) std::floor (p.x * scale + 8.0f);
            const juce::Image::BitmapData fill (display.getMask (RiderDisplay::Mask::levelFill), juce::Image::BitmapData::readOnly);
            const juce::Image::BitmapData gain (display.getMask (RiderDisplay::Mask::gain), juce::Image::BitmapData::readOnly);

            // The level area's top edge.
            int top = 0;
            while (top < fill.height && *fill.getPixelPointer (column, top) < 128)
                ++top;
            EXPECT_NEAR (((float) top - 8.0f) / scale, levelY, 1.5f);

            // The gain line's middle, 6 pixels per decibel from the mask's centre row.
            float sum = 0.0f;
            int count = 0;
            for (int y = 0; y < gain.height; ++y)
                if (*gain.getPixelPointer (column, y) >= 128)
                {
                    sum += (float) y;
                    ++count;
                }
            ASSERT_GT (count, 0);
            const auto gainY = (sum / (float) count - 8.0f) / scale;
            EXPECT_NEAR (gainY, 151.0f - 6.0f * p.gain, 1.5f);

            // On screen the gain's centre row lies on the target line.
            if (p.x > 300.0f)
            {
                const auto sx = (int) std::floor ((122.0f + p.x) * scale);
                const auto expectedY = (77.0f + targetY - 6.0f * p.gain) * scale;
                // Cyan: the line's blue far above its red, which the yellow target line lacks.
                int best = -1, bestScore = -1000;
                for (int y = juce::roundToInt (expectedY - 8.0f * scale); y <= juce::roundToInt (expectedY + 8.0f * scale); ++y)
                {
                    const auto c = render.getPixelAt (sx, y);
                    if (const auto score = (int) c.getBlue() - (int) c.getRed(); score > bestScore)
                    {
                        bestScore = score;
                        best = y;
                    }
                }
                EXPECT_NEAR ((float) best, expectedY, 2.0f * scale);
                EXPECT_GT (bestScore, 100);
            }
        }
        EXPECT_GE (checked, 5);
    }
}

TEST_F (OmbrelEditorTest, HostAutomationOnTheAudioThreadAllocatesNothingAndReachesTheEditor)
{
    auto& e = editor();
    player.play (0.5);

    // Every parameter moved on another thread, as a host's audio thread automates them while the
    // editor is open: its components only raise flags there.
    int allocations = -1;
    std::thread audio ([&]
                       {
                           qelo::test::AllocationCounter counter;
                           for (auto* p : processor->getParameters())
                               p->setValueNotifyingHost (p == processor->globalEnable ? 0.0f : 0.3f);
                           allocations = counter.count(); });
    audio.join();
    EXPECT_EQ (allocations, 0);

    // The message thread catches up within a few timer ticks.
    const auto targetRow = RiderScale::lineRows (processor->targetLevel->get(), processor->minGain->get(), processor->maxGain->get()).target;
    EXPECT_TRUE (qelo::test::pumpUntil ([&]
                                        { return e.sliders.getHandleBounds (RiderSliders::targetHandle).getY() == targetRow - 8 && e.display.getTargetLineBounds().getY() == targetRow && ! e.speedKnob.isEnabled() && e.speedKnob.getValue() == (double) static_cast<juce::AudioProcessorParameter*> (processor->speed)->getValue(); }));
}

TEST_F (OmbrelEditorTest, OpaqueFromTheHostsWindowDownEveryPixelIsPainted)
{
    // Neither a host nor the X peer paints under an opaque editor: what lay beneath must not show
    // anywhere, also in the band the scaled content leaves at a size off its aspect ratio.
    ASSERT_TRUE (wrapper->isOpaque());
    ASSERT_TRUE (editor().isOpaque());

    struct Case
    {
        juce::Point<int> size;
        bool band;
    };
    const Case cases[] = { { { 790, 434 }, false }, { { 1580, 868 }, false }, { { 1000, 500 }, true }, { { 800, 600 }, true } };
    for (const auto& [size, band] : cases)
    {
        SCOPED_TRACE (size.toString());
        wrapper->setSize (size.x, size.y);

        auto paintOver = [&] (juce::Colour beneath)
        {
            juce::Image image (juce::Image::ARGB, size.x, size.y, false);
            image.clear (image.getBounds(), beneath);
            juce::Graphics g (image);
            wrapper->paintEntireComponent (g, true);
            return image;
        };

        const auto overMagenta = paintOver (juce::Colour (0xffff00ff));
        EXPECT_TRUE (qelo::test::regionMatches (overMagenta, overMagenta.getBounds(), paintOver (juce::Colours::transparentBlack), 0));
        if (band)
        {
            EXPECT_EQ (overMagenta.getPixelAt (size.x - 1, size.y - 1).getARGB(), 0xff000000u) << "black where the content leaves a band";
        }
    }
}

TEST_F (OmbrelEditorTest, AMeterRepaintsOnlyTheRowsWhereItsFramesDiffer)
{
    auto& meter = editor().inputMeter[0];
    meter.preloadSprite();
    const auto width = meter.getWidth();

    EXPECT_TRUE (meter.getFrameChange (40, 0, 40, 0).isEmpty());

    // Against the artwork: every row where the two frames differ at 1x or 2x lies in the area.
    const juce::Point<int> pairs[] = { { 0, 1 }, { 64, 65 }, { 10, 40 }, { 127, 0 } };
    for (const auto pair : pairs)
    {
        SCOPED_TRACE (pair.toString());
        const auto area = meter.getFrameChange (pair.x, 0, pair.y, 0);
        EXPECT_EQ (area.getX(), 0);
        EXPECT_EQ (area.getWidth(), width);

        for (const auto scale : { 1, 2 })
        {
            const auto file = qelo::test::artworkFile ("rider", scale == 2 ? "ombrel-meter@2x.png" : "ombrel-meter.png");
            const auto a = qelo::test::loadSheetFrame (file, 128, 1, pair.x, 0);
            const auto b = qelo::test::loadSheetFrame (file, 128, 1, pair.y, 0);
            ASSERT_TRUE (a.isValid() && b.isValid());

            for (int y = 0; y < a.getHeight(); ++y)
                for (int x = 0; x < a.getWidth(); ++x)
                    if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                    {
                        ASSERT_TRUE (area.getVerticalRange().contains (y / scale)) << "row " << y << " at " << scale << "x";
                    }
        }
    }

    // Neighbouring levels leave most of the meter alone.
    EXPECT_LT (meter.getFrameChange (64, 0, 65, 0).getHeight(), meter.getHeight() / 20);
}

TEST_F (OmbrelEditorTest, EveryValueFieldRefusesANonFiniteNumberAndTakesWhatItsParserReads)
{
    // The handles' fields and the output knob's value box (decibels), the sensitivity field and
    // the speed knob's value box (percent).
    auto& e = editor();
    const std::pair<EditableParamValue*, bool> fields[] = {
        { &e.sliders.getValueEditor (RiderSliders::targetHandle), true },
        { &e.sliders.getValueEditor (RiderSliders::minimumHandle), true },
        { &e.sliders.getValueEditor (RiderSliders::maximumHandle), true },
        { &e.outputGainKnob.getValueEditor()->getValueText(), true },
        { &e.sensitivityValue.getTextField(), false },
        { &e.speedKnob.getValueEditor()->getValueText(), false },
    };

    const auto values = [&]
    {
        std::vector<float> v;
        for (auto* p : processor->getParameters())
            v.push_back (p->getValue());
        return v;
    };

    for (const auto& [field, decibels] : fields)
    {
        auto& parameter = *field->getParameter();
        SCOPED_TRACE (parameter.getName (100));

        const auto reset = [&]
        {
            setDecibels (*processor->targetLevel, -12.0f);
            setDecibels (*processor->minGain, -6.0f);
            setDecibels (*processor->maxGain, 6.0f);
            parameter.setValueNotifyingHost (0.6f);
            field->updateText();
            e.undoManager.clearUndoHistory();
        };
        uitest::expectTypedTextRules (*field, decibels, e.undoManager, reset, values, [&]
                                      { EXPECT_TRUE (player.gainRangeHolds()); });
    }

    // A finite number beyond the range: the knobs go to their ends.
    for (auto* knob : { &e.speedKnob, &e.outputGainKnob })
    {
        for (const auto& [text, end] : { std::pair<const char*, float> { "1e30", 1.0f }, { "-1e30", 0.0f } })
        {
            knob->getValueEditor()->getValueText().setText (text, false);
            knob->getValueEditor()->getValueText().returnPressed();
            EXPECT_EQ (knob->getParameter()->getValue(), end) << knob->getName() << " " << text;
        }
    }
}

TEST_F (OmbrelEditorTest, EveryValueBoxShowsItsWholeTextAtEveryValue)
{
    auto& e = editor();
    const auto db = [] (float decibels)
    { return std::pow (10.0f, decibels / 20.0f); };

    // The typing fields: the knobs' value boxes, the handles' fields where a double-click opens
    // them, and the sensitivity's.
    for (const auto handle : { RiderSliders::targetHandle, RiderSliders::minimumHandle, RiderSliders::maximumHandle })
        e.sliders.getValueEditor (handle).setBounds (e.sliders.getHandleBounds (handle).translated (1, 0));

    struct Box
    {
        EditableParamValue* field;
        std::vector<float> extremes; // plain values, for the renders
    };
    const Box boxes[] = {
        { &e.outputGainKnob.getValueEditor()->getValueText(), { 0.0f, 1.0e-6f, db (-30.0f), db (-3.0f), db (5.8f), db (12.0f) } },
        { &e.speedKnob.getValueEditor()->getValueText(), { 0.0f, 1.0f } },
        { &e.sensitivityValue.getTextField(), { 0.0f, 1.0f } },
        { &e.sliders.getValueEditor (RiderSliders::targetHandle), { db (-28.0f), db (-12.5f) } },
        { &e.sliders.getValueEditor (RiderSliders::minimumHandle), { db (-30.0f) } },
        { &e.sliders.getValueEditor (RiderSliders::maximumHandle), { db (30.0f) } },
    };

    for (const auto& box : boxes)
        uitest::expectWholeTextAcrossTheRange (*box.field, *box.field->getParameter(), box.extremes);

    // The drawn texts: the sensitivity value, and the handles' values (in the fields' font).
    auto& sensitivity = e.sensitivityValue;
    for (const auto v : uitest::valueSweep())
    {
        processor->sensitivity->setValueNotifyingHost (v);
        const auto placed = sensitivity.layOutText();
        ASSERT_TRUE (placed.value.getX() >= 0.0f && placed.label.getRight() <= (float) sensitivity.getWidth())
            << processor->sensitivity->getCurrentValueAsText() << ": " << placed.value.getX() << " to " << placed.label.getRight()
            << " in " << sensitivity.getWidth();
    }
    processor->sensitivity->setValueNotifyingHost (1.0f);
    for (const auto scale : { 1.0f, 2.0f })
        EXPECT_TRUE (uitest::rendersWholeText (sensitivity, "100%", sensitivity.valueFont, scale));
    qelo::test::saveRender (qelo::test::renderComponent (*wrapper, 2.0f).getClippedImage ({ 1000, 140, 320, 60 }), "ridereditor/sensitivity-100@2x");

    for (const auto handle : { RiderSliders::targetHandle, RiderSliders::minimumHandle, RiderSliders::maximumHandle })
    {
        auto& parameter = *e.sliders.getValueEditor (handle).getParameter();
        for (const auto v : uitest::valueSweep())
        {
            parameter.setValueNotifyingHost (v);
            const auto text = parameter.getCurrentValueAsText() + (handle == RiderSliders::targetHandle ? " dB" : "");
            ASSERT_LE (e.sliders.getValueEditor (handle).getFont().getStringWidthFloat (text), (float) e.sliders.getHandleBounds (handle).getWidth()) << text;
        }
    }
}
