// The tone editor as the plug-in opens it (createEditor), over a real tone processor: its layout
// against the layout table, its pixels against the artwork files, the mode display, the power
// switch, the analyser button, the air glow and typed values in the filter and tone fields.
// Renders of the whole editor are saved under <build>/renders.

#include "ComponentSnapshot.h"
#include "TestHelpers.h"
#include "ToneEditorTestSupport.h"
#include "ToneTestSupport.h"
#include "UiTestSupport.h"
#include "ValueBoxChecks.h"

#include <editor/ResizableEditor.h>
#include <presets/PresetManager.h>
#include <processor/LoadPresetAction.h>
#include <processor/SettingsFile.h>
#include <tone/QeloToneAudioProcessor.h>
#include <tone/editor/QeloToneAudioProcessorEditor.h>
#include <tone/editor/ToneEditorLayout.h>
#include <tqfx/FFTDisplay.h>
#include <tqfx/IIRFilter.h>
#include <tqfx/ParamMapper.h>
#include <tqfx/Utilities.h>
#include <ui/GraphicsResource.h>

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <memory>
#include <thread>

using namespace qelo::test;
using uitest::findByName;

namespace
{
using Wrapper = ResizableEditor<QeloToneAudioProcessorEditor>;

class ToneEditor : public testing::Test
{
protected:
    void SetUp() override
    {
        // Not the first editor ever opened: tooltips start switched off.
        SettingsFile::getInstance()->setValue ("FirstRun", false);
        SettingsFile::getInstance()->removeValue ("uiScale");

        processor.initialise();
        wrapper.reset (processor.createEditor());
        auto* resizable = dynamic_cast<Wrapper*> (wrapper.get());
        ASSERT_NE (resizable, nullptr);
        editor = resizable->content.get();
    }

    void TearDown() override
    {
        juce::Desktop::getInstance().getAnimator().cancelAllAnimations (false);
        wrapper.reset();
    }

    void finishAnimations() { juce::Desktop::getInstance().getAnimator().cancelAllAnimations (true); }

    bool isAnimating (juce::Component* c) { return juce::Desktop::getInstance().getAnimator().isAnimating (c); }

    void setPower (bool on)
    {
        auto* enable = processor.getParameters()[0];
        enable->setValueNotifyingHost (on ? 1.0f : 0.0f);
    }

    /** The icon (by alpha) that the display shows once every animation has finished. */
    int shownIcon()
    {
        finishAnimations();
        int shown = -1;
        for (int i = 0; i < editor->modeIcons.size(); ++i)
            if (editor->modeIcons[i]->getAlpha() > 0.5f)
            {
                EXPECT_EQ (shown, -1) << "two icons shown";
                shown = i;
            }
        return shown;
    }

    QeloToneAudioProcessor processor;
    std::unique_ptr<juce::AudioProcessorEditor> wrapper;
    QeloToneAudioProcessorEditor* editor = nullptr;
};

//==============================================================================
// The layout as the product's layout table gives it. Sizes of 0 x 0 are one frame of the image.
// Where a later set-up step moves a component, the row says so: click insets grow a button's
// bounds around its picture, the mode selectors form a row around the first one's place, and the
// credit screen renames the size buttons after their percentages.
enum Parent
{
    editorParent,
    creditParent
};

struct Row
{
    const char* name;
    const char* image;
    int x, y, w, h;
    Parent parent;
    juce::BorderSize<int> insets = {};
};

const std::vector<Row>& layoutTable()
{
    static const std::vector<Row> rows {
        { "backgroundImage", "background", 0, 0, 0, 0, editorParent },
        { "creditScreenBackground", "credit-screen", 0, 0, 0, 0, creditParent },
        { "moduleGlow", "tone-glow", 154, 65, 0, 0, editorParent },
        { "airGlow", "air-glow", 153, 229, 0, 0, editorParent },
        { "pluginLogoButton", "plugin-logo", 1, 8, 0, 0, editorParent },
        { "undoButton", "undo-button", 110, 13, 0, 0, editorParent },
        { "redoButton", "redo-button", 133, 13, 0, 0, editorParent },
        { "presetName", nullptr, 170, 13, 101, 34, editorParent },
        { "presetSaveButton", "save-button", 275, 13, 0, 0, editorParent },
        { "tooltipToggleButton", "tooltip-button", 327, 13, 0, 0, editorParent },
        { "bypassButton", "bypass-button", 374, 13, 0, 0, editorParent },
        { "inputKnob", "trim", 16, 168, 0, 0, editorParent },
        { "outputKnob", "trim", 379, 168, 0, 0, editorParent },
        { "inputGainEditor", nullptr, 13, 193, 31, 10, editorParent },
        { "outputGainEditor", nullptr, 376, 193, 31, 10, editorParent },
        { "inputMeter[0]", "trim-meter", 52, 168, 0, 0, editorParent },
        { "inputMeter[1]", "trim-meter", 58, 168, 0, 0, editorParent },
        { "outputMeter[0]", "trim-meter", 349, 168, 0, 0, editorParent },
        { "outputMeter[1]", "trim-meter", 355, 168, 0, 0, editorParent },
        { "prevModeButton", "prev-mode", 40, 111, 0, 0, editorParent, { 25, 20, 25, 10 } },
        { "nextModeButton", "next-mode", 371, 111, 0, 0, editorParent, { 25, 10, 25, 20 } },
        { "*modeSelectors[0]", "mode-selector", 188, 196, 0, 0, editorParent, { 3, 3, 3, 3 } }, // placed at 208, first of the row
        { "inputMeterLabel", "in-label", 58, 194, 0, 0, editorParent },
        { "outputMeterLabel", "out-label", 349, 194, 0, 0, editorParent },
        { "*modeIcons[0]", "tone-icon-1", 124, 46, 0, 0, editorParent },
        { "*modeIcons[1]", "tone-icon-2", 124, 46, 0, 0, editorParent },
        { "*modeIcons[2]", "tone-icon-3", 124, 46, 0, 0, editorParent },
        { "*modeIcons[3]", "tone-icon-4", 124, 46, 0, 0, editorParent },
        { "*modeIcons[4]", "tone-icon-5", 124, 46, 0, 0, editorParent },
        { "*modeLabels[0]", "tone-label-1", 182, 175, 0, 0, editorParent },
        { "*modeLabels[1]", "tone-label-2", 182, 175, 0, 0, editorParent },
        { "*modeLabels[2]", "tone-label-3", 182, 175, 0, 0, editorParent },
        { "*modeLabels[3]", "tone-label-4", 182, 175, 0, 0, editorParent },
        { "*modeLabels[4]", "tone-label-5", 182, 175, 0, 0, editorParent },
        { "eqCurveView", nullptr, 44, 229, 332, 125, editorParent },
        { "eqFFTDisplayButton", "analyzer-button", 42, 326, 0, 0, editorParent },
        { "eqSlider[0]", "eq-slider", 66, 366, 0, 0, editorParent },
        { "eqSlider[1]", "eq-slider", 147, 366, 0, 0, editorParent },
        { "eqSlider[2]", "eq-slider", 228, 366, 0, 0, editorParent },
        { "airSlider", "air-slider", 309, 366, 0, 0, editorParent },
        { "hpfSlider", "hpf-slider", 28, 528, 0, 0, editorParent },
        { "lpfSlider", "lpf-slider", 47, 528, 0, 0, editorParent },
        { "creditPdfButton", "pdf-button", 71, 519, 0, 0, creditParent },
        { "creditUpdateButton", "update-button", 181, 519, 0, 0, creditParent },
        { "creditSupportButton", "support-button", 289, 519, 0, 0, creditParent },
        { "creditVersionLabel", nullptr, 0, 241, 420, 32, creditParent },
        { "uiscale_50", "gui-size-xs", 89, 22, 0, 0, creditParent, { 15, 20, 15, 20 } }, // "uiScaleButtons[0]"
        { "uiscale_80", "gui-size-s", 142, 22, 0, 0, creditParent, { 15, 20, 15, 20 } },
        { "uiscale_100", "gui-size-default", 189, 22, 0, 0, creditParent, { 15, 20, 15, 20 } },
        { "uiscale_120", "gui-size-l", 273, 22, 0, 0, creditParent, { 15, 20, 15, 20 } },
        { "uiscale_150", "gui-size-xl", 319, 22, 0, 0, creditParent, { 15, 20, 15, 20 } },
        { "creditCloseButton", "close-button", 15, 21, 0, 0, creditParent },
        { "screenModOff", "tone-screen-mod-off", 44, 227, 0, 0, editorParent },
        { "glareImage", "glare", 2, 61, 0, 0, editorParent },
    };
    return rows;
}

/** Where a row's picture sits (the component's bounds without its click insets). */
juce::Rectangle<int> pictureBounds (const Row& row)
{
    if (row.image == nullptr || row.w > 0)
        return { row.x, row.y, row.w, row.h };
    return GraphicsResource::getInstance()->getFrameBounds (row.image).withPosition (row.x, row.y);
}
} // namespace

//==============================================================================
TEST_F (ToneEditor, ComponentsSitWhereTheLayoutTablePutsThem)
{
    EXPECT_EQ (wrapper->getWidth(), 420);
    EXPECT_EQ (wrapper->getHeight(), 625);

    std::map<juce::Component*, int> lastIndex;
    for (const auto& row : layoutTable())
    {
        SCOPED_TRACE (row.name);
        auto* c = findByName (*editor, row.name);
        ASSERT_NE (c, nullptr);

        auto* expectedParent = row.parent == editorParent ? static_cast<juce::Component*> (editor) : &editor->creditScreen;
        EXPECT_EQ (c->getParentComponent(), expectedParent);
        EXPECT_EQ (c->getBounds(), row.insets.addedTo (pictureBounds (row)));
        EXPECT_TRUE (c->isVisible());

        // Later rows lie above earlier ones of the same parent.
        const auto index = expectedParent->getIndexOfChildComponent (c);
        if (lastIndex.count (expectedParent) != 0)
        {
            EXPECT_GT (index, lastIndex[expectedParent]);
        }
        lastIndex[expectedParent] = index;
    }

    // The rest of the mode selectors: a row of five, 6 pixels apart, centred where the layout put
    // the first one (208 + 2), below the icons.
    ASSERT_EQ (editor->modeSelectors.size(), 5);
    for (int i = 0; i < 5; ++i)
    {
        auto* selector = editor->modeSelectors[i];
        EXPECT_EQ (selector->getBounds(), juce::Rectangle<int> (185 + 10 * i, 193, 10, 10)) << i;
        EXPECT_EQ (selector->getParentComponent(), editor) << i;
        EXPECT_LT (editor->getIndexOfChildComponent (selector), editor->getIndexOfChildComponent (editor->modeIcons[0])) << i;
    }

    // The spectrum lies right behind the curve, in the same place.
    EXPECT_EQ (editor->eqFFTDisplayComponent.getParentComponent(), editor);
    EXPECT_EQ (editor->eqFFTDisplayComponent.getBounds(), editor->eqCurveView.getBounds());
    EXPECT_EQ (editor->getIndexOfChildComponent (&editor->eqFFTDisplayComponent) + 1, editor->getIndexOfChildComponent (&editor->eqCurveView));
    EXPECT_TRUE (editor->eqFFTDisplayComponent.isVisible());
}

TEST_F (ToneEditor, ValueEditorsTooltipsAndPanelsSitWhereTheLayoutPutsThem)
{
    struct ValueBox
    {
        ValueEditor* editor;
        const char* sprite;
        int x, y;
        juce::AudioProcessorParameter* parameter;
    };
    const ValueBox boxes[] = {
        { editor->eqSlider[0].getValueEditor(), "value-editor", 61, 340, processor.toneLow },
        { editor->eqSlider[1].getValueEditor(), "value-editor", 142, 340, processor.toneMid },
        { editor->eqSlider[2].getValueEditor(), "value-editor", 223, 340, processor.toneHigh },
        { editor->airSlider.getValueEditor(), "value-editor", 304, 340, processor.toneExciterGain },
        { editor->eqCurveView.pointEditors[0].valueEditor.get(), "value-editor", 120, 198, processor.toneLowFreq },
        { editor->eqCurveView.pointEditors[1].valueEditor.get(), "value-editor", 193, 198, processor.toneMidFreq },
        { editor->eqCurveView.pointEditors[2].valueEditor.get(), "value-editor", 268, 198, processor.toneHighFreq },
        { editor->hpfSlider.getValueEditor(), "value-editor-large", 27, 564, processor.toneHPF },
        { editor->lpfSlider.getValueEditor(), "value-editor-large", 330, 564, processor.toneLPF },
    };
    for (const auto& box : boxes)
    {
        ASSERT_NE (box.editor, nullptr) << box.x;
        SCOPED_TRACE (box.parameter->getName (100));
        EXPECT_EQ (box.editor->getSpriteName(), box.sprite);
        EXPECT_EQ (box.editor->getBounds(), GraphicsResource::getInstance()->getImageBounds (box.sprite).withPosition (box.x, box.y));
        EXPECT_EQ (box.editor->getParentComponent(), editor);
        EXPECT_FALSE (box.editor->isVisible());
        EXPECT_EQ (box.editor->getValueText().getParameter(), box.parameter);
        EXPECT_EQ (box.editor->getValueText().getY(), juce::String (box.sprite) == "value-editor-large" ? 6 : 3);
    }

    // The filter boxes show the pre filters' cutoffs.
    EXPECT_EQ (editor->hpfSlider.getValueEditor()->getValueText().getText(), processor.tonePreHPF->cutoff->getCurrentValueAsText() + "Hz");
    EXPECT_EQ (editor->lpfSlider.getValueEditor()->getValueText().getText(), processor.tonePreLPF->cutoff->getCurrentValueAsText() + "Hz");

    // The tooltips in their order, with the controls each explains. Two would reach 2 pixels past
    // the 420-pixel editor from where the layout puts them (200 and 153): they stand 2 further left.
    struct TooltipRow
    {
        const char* image;
        juce::Point<int> position;
        juce::Array<juce::Component*> targets;
    };
    juce::Array<juce::Component*> selectors;
    for (auto* s : editor->modeSelectors)
        selectors.add (s);
    const TooltipRow tooltips[] = {
        { "tooltip-bypass", { 198, 47 }, { &editor->bypassButton } },
        { "tooltip-toggle", { 113, 47 }, { &editor->tooltipToggleButton } },
        { "tooltip-save-new", { 125, 47 }, { &editor->presetSaveButton } },
        { "tooltip-preset", { 82, 47 }, { &editor->presetPrevButton, &editor->presetNextButton, &editor->presetName } },
        { "tooltip-history", { 29, 47 }, { &editor->undoButton, &editor->redoButton } },
        { "tooltip-input", { 4, 95 }, { &editor->inputKnob, &editor->inputGainEditor } },
        { "tooltip-output", { 151, 196 }, { &editor->outputKnob, &editor->outputGainEditor } },
        { "tooltip-mode-select", { 75, 196 }, selectors },
        { "tooltip-tone-display", { 79, 108 }, { &editor->eqCurveView, &editor->eqFFTDisplayButton } },
        { "tooltip-air", { 94, 512 }, { &editor->airSlider } },
        { "tooltip-high", { 166, 512 }, { &editor->eqSlider[2] } },
        { "tooltip-mid", { 85, 512 }, { &editor->eqSlider[1] } },
        { "tooltip-low", { 43, 512 }, { &editor->eqSlider[0] } },
        { "tooltip-filters", { 49, 425 }, { &editor->hpfSlider, &editor->lpfSlider } },
    };
    ASSERT_EQ (selectors.size(), 5);
    ASSERT_EQ (editor->tooltips.size(), (int) std::size (tooltips));
    for (int i = 0; i < editor->tooltips.size(); ++i)
    {
        auto* tooltip = editor->tooltips[i];
        SCOPED_TRACE (tooltips[i].image);
        EXPECT_EQ (tooltip->getImageName(), tooltips[i].image);
        EXPECT_EQ (tooltip->getPosition(), tooltips[i].position);
        EXPECT_EQ (tooltip->getTargets(), tooltips[i].targets);
        EXPECT_TRUE (editor->getLocalBounds().contains (tooltip->getBounds())) << tooltip->getBounds().toString();
        EXPECT_EQ (tooltip->getParentComponent(), editor);
        EXPECT_FALSE (tooltip->isVisible());
    }

    const std::tuple<PopUpModal*, const char*, juce::Rectangle<int>> panels[] = {
        { editor->presetBrowser.get(), "*presetBrowser", { 66, 54, 289, 273 } },
        { editor->deletePresetDialog.get(), "*deletePresetDialog", { 66, 54, 289, 147 } },
        { editor->savePresetDialog.get(), "*savePresetDialog", { 1, 54, 418, 200 } },
    };
    for (auto [popUp, name, panel] : panels)
    {
        ASSERT_NE (popUp, nullptr) << name;
        EXPECT_EQ (popUp->getName(), name);
        EXPECT_EQ (popUp->getBounds(), editor->getLocalBounds());
        EXPECT_EQ (popUp->panel.getBounds(), panel);
        EXPECT_EQ (popUp->getParentComponent(), editor);
        EXPECT_FALSE (popUp->isVisible());
    }

    // The curve's geometry follows the reference rectangle.
    EXPECT_EQ (editor->eqCurveViewReferencePoints, juce::Rectangle<int> (217, 280, 75, 19));
    EXPECT_NEAR (editor->eqCurveView.getPointPosition (1).x, 173.0f, 1.0e-4f);
    EXPECT_NEAR (editor->eqCurveView.getPointPosition (1).y, 51.0f, 1.0e-4f);
    EXPECT_NEAR (editor->eqCurveView.getGainRange().end, 16.105f, 1.0e-3f);
    EXPECT_NEAR (editor->eqCurveView.getGainRange().start, -23.368f, 1.0e-3f);
}

TEST_F (ToneEditor, SliderTracksAndThumbsFollowTheirSprites)
{
    // Filter handles: a 16 x 34 thumb on the track 42..300, widened by the handle's extra height
    // (45 - 34); faders: a 20 x 20 thumb on 8..127, widened to the fader's width (40).
    struct Case
    {
        SpriteLinearSlider* slider;
        int thumbWidth, thumbHeight, trackStart, trackEnd;
        bool thumbOnly;
    };
    const Case cases[] = {
        { &editor->hpfSlider, 27, 45, 37, 305, true },
        { &editor->lpfSlider, 27, 45, 37, 305, true },
        { &editor->eqSlider[0], 40, 40, -2, 137, false },
        { &editor->airSlider, 40, 40, -2, 137, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.slider->getName());
        EXPECT_EQ (c.slider->thumbWidth, c.thumbWidth);
        EXPECT_EQ (c.slider->thumbHeight, c.thumbHeight);
        EXPECT_EQ (c.slider->trackStart, c.trackStart);
        EXPECT_EQ (c.slider->trackEnd, c.trackEnd);
        EXPECT_EQ (c.slider->thumbOnlyHitTest, c.thumbOnly);
    }
    EXPECT_TRUE (editor->lpfSlider.invertFrames);
    EXPECT_FALSE (editor->hpfSlider.invertFrames);
}

//==============================================================================
namespace
{
/** The frame of its sheet that a sprite-drawn component must show. */
struct Look
{
    int column = 0, row = 0;
};

using LookOf = std::function<Look (juce::Component&)>;

/** The editor as it must look: each visible child of the editor, in z-order, either as the frame
    of its sheet cut from the artwork file (every component that shows a sprite or an image) at
    its opacity, or painting itself (the curve, the spectrum and the text fields). */
juce::Image expectedEditor (QeloToneAudioProcessorEditor& editor, float scale, const LookOf& lookOf)
{
    juce::Image image (juce::Image::ARGB, juce::roundToInt (420 * scale), juce::roundToInt (625 * scale), true);
    juce::Graphics g (image);
    g.addTransform (juce::AffineTransform::scale (scale));

    std::map<juce::String, const Row*> rows;
    for (const auto& row : layoutTable())
        rows[row.name] = &row;

    for (auto* child : editor.getChildren())
    {
        if (! child->isVisible() || child->getAlpha() <= 0.0f)
            continue;

        juce::Graphics::ScopedSaveState state (g);

        // The mode selectors after the first have no row (and no name) of their own.
        const auto found = rows.find (child->getName());
        const bool selector = editor.modeSelectors.contains (dynamic_cast<SpriteButton*> (child));
        const char* image = selector ? "mode-selector" : found != rows.end() ? found->second->image
                                                                             : nullptr;

        if (image == nullptr)
        {
            g.setOrigin (child->getPosition());
            child->paintEntireComponent (g, false);
            continue;
        }

        const auto grid = GraphicsResource::getInstance()->getSpriteGrid (image);
        const auto look = lookOf (*child);
        // A glow image draws at an opacity of its own on top of the component's.
        auto opacity = child->getAlpha();
        if (auto* glow = dynamic_cast<GlowImage*> (child))
            opacity *= glow->getOpacity();

        const auto file = artworkFile ("tone", juce::String (image) + (scale > 1.0f ? "@2x.png" : ".png"));
        const auto frame = loadSheetFrame (file, juce::jmax (1, grid.x), juce::jmax (1, grid.y), look.column, look.row);
        EXPECT_TRUE (frame.isValid()) << file.getFullPathName();

        // The picture fills the component's bounds less its click insets.
        auto area = child->getBounds();
        if (auto* button = dynamic_cast<SpriteButton*> (child))
            area = button->getInsets().subtractedFrom (area);
        g.setOpacity (opacity);
        g.drawImage (frame, area.toFloat(), juce::RectanglePlacement::stretchToFit);
    }
    return image;
}

void expectEditorLooks (QeloToneAudioProcessorEditor& editor, float scale, const juce::String& renderName, const LookOf& lookOf)
{
    SCOPED_TRACE (renderName);
    const auto render = renderComponent (editor, scale);
    saveRender (render, renderName);
    const auto expected = expectedEditor (editor, scale, lookOf);

    // Region by region, so that a failure names the component.
    for (auto* child : editor.getChildren())
    {
        if (! child->isVisible() || child->getAlpha() <= 0.0f)
            continue;
        const auto region = (child->getBounds().toFloat() * scale).getSmallestIntegerContainer().getIntersection (render.getBounds());
        EXPECT_TRUE (regionMatches (render, region, expected.getClippedImage (region).createCopy(), 2)) << child->getName();
    }
}

int rowOfValue (juce::AudioProcessorParameter& p, bool inverted = false)
{
    const auto row = juce::roundToInt (p.getValue() * 127.0f);
    return inverted ? 127 - row : row;
}

/** The frames of the plug-in switched on (on) or off, nothing to undo, tooltips off. */
LookOf looksOf (QeloToneAudioProcessorEditor& editor, QeloToneAudioProcessor& processor, bool on)
{
    return [&editor, &processor, on] (juce::Component& c) -> Look
    {
        const auto mode = processor.modeParameter->getIndex();
        if (auto* selector = dynamic_cast<SpriteButton*> (&c); editor.modeSelectors.contains (selector))
        {
            const auto current = editor.modeSelectors.indexOf (selector) == mode;
            return { 0, on ? (current ? 0 : 1) : (current ? 4 : 5) };
        }

        const auto name = c.getName();
        const std::map<juce::String, int> rows {
            { "pluginLogoButton", on ? 0 : 3 },
            { "undoButton", 3 },
            { "redoButton", 3 },
            { "presetSaveButton", 1 },
            { "tooltipToggleButton", 3 },
            { "bypassButton", on ? 3 : 0 },
            { "inputMeterLabel", on ? 0 : 1 },
            { "outputMeterLabel", on ? 0 : 1 },
            { "eqFFTDisplayButton", 0 },
        };
        if (rows.count (name) != 0)
            return { 0, rows.at (name) };
        if (name.startsWith ("*modeIcons") || name.startsWith ("*modeLabels"))
            return { 0, on ? 0 : 1 };

        const auto knobColumn = on ? 0 : 3, sliderColumn = on ? 0 : 1;
        juce::AudioProcessorParameter* const gains[] = { processor.toneLow, processor.toneMid, processor.toneHigh };
        if (name == "inputKnob")
            return { knobColumn, rowOfValue (*processor.inputGainParameter) };
        if (name == "outputKnob")
            return { knobColumn, rowOfValue (*processor.outputGainParameter) };
        if (name.startsWith ("eqSlider["))
            return { sliderColumn, rowOfValue (*gains[name.substring (9, 10).getIntValue()]) };
        if (name == "airSlider")
            return { sliderColumn, rowOfValue (*processor.toneExciterGain) };
        if (name == "hpfSlider")
            return { sliderColumn, rowOfValue (*processor.toneHPF) };
        if (name == "lpfSlider")
            return { sliderColumn, rowOfValue (*processor.toneLPF, true) };
        return {}; // single images, meters at silence, the mode arrows
    };
}
} // namespace

TEST_F (ToneEditor, RendersShowTheFramesOfTheirStates)
{
    // Away from the defaults: another mode, knobs between their ends, some air.
    setMode (processor, 2);
    setPlain (*processor.toneLow, 0.6f);
    setPlain (*processor.toneHigh, -0.3f);
    setPlain (*processor.toneHPF, 0.25f);
    setPlain (*processor.toneLPF, 0.8f);
    setPlain (*processor.toneExciterGain, 0.5f);
    setPlain (*processor.inputGainParameter, 0.5f); // -6 dB
    pumpUntil ([&]
               { return editor->eqCurveView.isCurveDirty(); },
               1000);
    finishAnimations();
    ASSERT_EQ (editor->airGlow.getOpacityByte(), 102);
    // The value box shows the new value once its posted update has run.
    ASSERT_TRUE (pumpUntil ([&]
                            { return editor->inputGainEditor.getText() == "-6.0dB"; }))
        << editor->inputGainEditor.getText();

    for (float scale : { 1.0f, 2.0f })
        expectEditorLooks (*editor, scale, "tone-editor@" + juce::String ((int) scale) + "x", looksOf (*editor, processor, true));

    // Switched off: the off columns and rows, no glow, and the off screen over the curve.
    setPower (false);
    finishAnimations();
    EXPECT_FALSE (editor->moduleGlow.isVisible());
    EXPECT_EQ (editor->screenModOff.getAlpha(), 1.0f);
    expectEditorLooks (*editor, 1.0f, "tone-editor-off@1x", looksOf (*editor, processor, false));
}

//==============================================================================
TEST_F (ToneEditor, ModeArrowsAndSelectorsWrapAndAreUndoable)
{
    // The editor opens on the current mode without animating.
    EXPECT_FALSE (isAnimating (editor->modeIcons[0]));
    EXPECT_EQ (shownIcon(), 0);

    struct Step
    {
        std::function<void()> click;
        int mode;
        const char* transaction;
    };
    const Step steps[] = {
        { [&]
          { editor->prevModeButton.triggerClick(); },
          4, "ModuleDisplay::prevModeButton change Mode" },
        { [&]
          { editor->nextModeButton.triggerClick(); },
          0, "ModuleDisplay::nextModeButton change Mode" },
        { [&]
          { editor->modeSelectors[3]->triggerClick(); },
          3, "ModuleDisplay mode selector change Mode" },
        { [&]
          { editor->nextModeButton.triggerClick(); },
          4, "ModuleDisplay::nextModeButton change Mode" },
        { [&]
          { editor->nextModeButton.triggerClick(); },
          0, "ModuleDisplay::nextModeButton change Mode" },
    };

    juce::StringArray transactions;
    for (const auto& step : steps)
    {
        SCOPED_TRACE (step.transaction);
        step.click();
        // Button clicks arrive asynchronously.
        ASSERT_TRUE (pumpUntil ([&]
                                { return processor.modeParameter->getIndex() == step.mode; }));
        transactions.insert (0, step.transaction); // the latest first
        EXPECT_EQ (editor->undoManager.getUndoDescriptions().joinIntoString ("|"), transactions.joinIntoString ("|"));
        EXPECT_EQ (shownIcon(), step.mode);
        EXPECT_EQ (editor->modeSelectors[step.mode]->getStateFrame (0).y, 0);
        EXPECT_EQ (editor->modeSelectors[(step.mode + 1) % 5]->getStateFrame (0).y, 1);
    }

    // Undo goes back through the modes, animating each change as the clicks did.
    ASSERT_TRUE (editor->undoManager.undo());
    EXPECT_EQ (processor.modeParameter->getIndex(), 4);
    EXPECT_TRUE (isAnimating (editor->modeIcons[4]));
    EXPECT_TRUE (isAnimating (editor->modeIcons[0]));
    EXPECT_EQ (shownIcon(), 4);
}

TEST_F (ToneEditor, ASecondModeChangeCutsTheFirstAnimationShort)
{
    const auto rest = editor->modeIcons[0]->getPosition();
    editor->selectMode (1);
    ASSERT_TRUE (isAnimating (editor->modeIcons[0]));
    ASSERT_TRUE (isAnimating (editor->modeIcons[1]));
    EXPECT_EQ (editor->modeIcons[1]->getPosition(), rest.translated (0, 12)); // comes in from below

    // Within 233 ms: the first slide jumps to its end before the next starts.
    editor->selectMode (2);
    EXPECT_FALSE (isAnimating (editor->modeIcons[0]));
    EXPECT_EQ (editor->modeIcons[0]->getAlpha(), 0.0f);
    EXPECT_EQ (editor->modeIcons[0]->getPosition(), rest.translated (0, -12)); // gone up
    EXPECT_TRUE (isAnimating (editor->modeIcons[1]));                          // now on its way out
    EXPECT_TRUE (isAnimating (editor->modeIcons[2]));

    EXPECT_EQ (shownIcon(), 2);
    EXPECT_EQ (editor->modeIcons[2]->getPosition(), rest);
    EXPECT_TRUE (editor->modeLabels[2]->isVisible());
    EXPECT_FALSE (editor->modeLabels[1]->isVisible());
}

TEST_F (ToneEditor, APresetThatChangesTheModeAnimatesLikeAClick)
{
    auto& presets = processor.getPresetManager();
    const juce::String name = "Tone editor test vintage";
    setMode (processor, 2);
    finishAnimations();
    presets.savePreset (name);
    const auto saved = presets.findPreset ({}, name);
    ASSERT_GE (saved.id, PresetManager::firstFileId);
    setMode (processor, 0);
    finishAnimations();

    editor->undoManager.beginNewTransaction ("Select preset " + name);
    editor->undoManager.perform (new LoadPresetAction (processor, saved.id));
    EXPECT_EQ (processor.modeParameter->getIndex(), 2);
    EXPECT_TRUE (isAnimating (editor->modeIcons[0]));
    EXPECT_TRUE (isAnimating (editor->modeIcons[2]));
    EXPECT_EQ (shownIcon(), 2);

    ASSERT_TRUE (editor->undoManager.undo());
    EXPECT_TRUE (isAnimating (editor->modeIcons[0]));
    EXPECT_EQ (shownIcon(), 0);

    presets.deletePreset (saved.id);
}

TEST_F (ToneEditor, SwitchingOffGreysTheControlsAndFadesInTheOffScreen)
{
    setPower (false);
    for (SpriteSlider* s : { (SpriteSlider*) &editor->eqSlider[0], (SpriteSlider*) &editor->eqSlider[2], (SpriteSlider*) &editor->airSlider,
                             (SpriteSlider*) &editor->hpfSlider, (SpriteSlider*) &editor->lpfSlider })
    {
        EXPECT_EQ (s->getFrameColumn(), 1) << s->getName();
        EXPECT_FALSE (s->isEnabled()) << s->getName();
    }
    EXPECT_EQ (editor->inputKnob.getFrameColumn(), 3);
    EXPECT_FALSE (editor->inputKnob.isEnabled());
    EXPECT_FALSE (editor->outputGainEditor.isEnabled());
    EXPECT_FALSE (editor->eqFFTDisplayComponent.isEnabled());
    EXPECT_FALSE (editor->eqFFTDisplayButton.isEnabled());
    EXPECT_TRUE (editor->eqCurveView.isEnabled());
    EXPECT_FALSE (editor->modeSelectors[1]->isEnabled());
    EXPECT_EQ (editor->modeSelectors[0]->getStateFrame (0).y, 4);
    EXPECT_EQ (editor->modeSelectors[1]->getStateFrame (1).y, 5); // no mouse-over look
    EXPECT_FALSE (editor->moduleGlow.isVisible());
    EXPECT_TRUE (editor->screenModOff.isVisible());
    EXPECT_TRUE (isAnimating (&editor->screenModOff)); // fading in

    // Switched on again: the off screen goes at once.
    setPower (true);
    EXPECT_EQ (editor->screenModOff.getAlpha(), 0.0f);
    EXPECT_EQ (editor->eqSlider[1].getFrameColumn(), 0);
    EXPECT_TRUE (editor->eqSlider[1].isEnabled());
    EXPECT_TRUE (editor->moduleGlow.isVisible());
    EXPECT_EQ (editor->modeSelectors[1]->getStateFrame (1).y, 2);
}

TEST_F (ToneEditor, AnalyserButtonShowsAndHidesTheSpectrum)
{
    auto& button = editor->eqFFTDisplayButton;
    EXPECT_TRUE (button.getToggleState());
    EXPECT_TRUE (editor->eqFFTDisplayComponent.isVisible());

    for (const bool shown : { false, true })
    {
        button.triggerClick();
        ASSERT_TRUE (pumpUntil ([&]
                                { return button.getToggleState() == shown; }));
        EXPECT_EQ (editor->eqFFTDisplayComponent.isVisible(), shown);
        const auto state = SpriteButton::stateIndex (false, shown, false, false);
        EXPECT_EQ (button.getStateFrame (state).y, shown ? 0 : 3);
        EXPECT_EQ (button.getStateFrame (state | 1).y, shown ? 1 : 4);
    }
}

TEST_F (ToneEditor, AirGlowFollowsTheAirAmount)
{
    for (const auto& [air, alphaByte] : { std::pair<float, int> { 0.5f, 102 }, { 1.0f, 204 }, { 0.0f, 0 } })
    {
        setPlain (*processor.toneExciterGain, air);
        EXPECT_EQ (editor->airGlow.getOpacityByte(), alphaByte) << air;
    }
}

TEST_F (ToneEditor, HostChangesOnAnotherThreadReachTheDisplayOnTheMessageThread)
{
    // The values change quietly; then the host's notices arrive on another thread, as automation
    // does on the audio thread.
    auto& air = static_cast<juce::AudioProcessorParameter&> (*processor.toneExciterGain);
    auto& mode = static_cast<juce::AudioProcessorParameter&> (*processor.modeParameter);
    auto& enable = *processor.getParameters()[0];
    air.setValue (0.5f);
    mode.setValue (processor.modeParameter->convertTo0to1 (3.0f));
    enable.setValue (0.0f);

    int allocations = -1;
    std::thread host ([&]
                      {
                          const AllocationCounter counter;
                          for (auto* p : { &air, &mode, &enable })
                              editor->parameterValueChanged (p->getParameterIndex(), p->getValue());
                          allocations = counter.count(); });
    host.join();

    // Nothing allocated or touched there; the message thread catches up.
    EXPECT_EQ (allocations, 0);
    EXPECT_EQ (editor->airGlow.getOpacityByte(), 0);
    EXPECT_FALSE (isAnimating (editor->modeIcons[3]));
    ASSERT_TRUE (pumpUntil ([&]
                            { return editor->airGlow.getOpacityByte() == 102 && editor->poweredOff; }));
    EXPECT_TRUE (isAnimating (editor->modeIcons[3]));
    EXPECT_EQ (shownIcon(), 3);
    EXPECT_FALSE (editor->moduleGlow.isVisible());
}

//==============================================================================
namespace
{
double hzOf (tqfx::ParamMapper& mapper, juce::AudioParameterFloat& cutoff, float knob)
{
    return cutoff.convertFrom0to1 (juce::jlimit (0.0f, 1.0f, mapper.mapValue (knob, &cutoff)));
}
} // namespace

TEST_F (ToneEditor, TypedValuesOutsideTheRangesOrNotNumbersKeepTheFilterRule)
{
    auto& hpfField = editor->hpfSlider.getValueEditor()->getValueText();
    auto& lpfField = editor->lpfSlider.getValueEditor()->getValueText();
    auto& midField = editor->eqSlider[1].getValueEditor()->getValueText();

    const auto hpfHz = [&]
    { return hzOf (*processor.toneHPFParamMapper, *processor.tonePreHPF->cutoff, processor.toneHPF->get()); };
    const auto lpfHz = [&]
    { return hzOf (*processor.toneLPFParamMapper, *processor.tonePreLPF->cutoff, processor.toneLPF->get()); };

    struct Case
    {
        EditableParamValue* field;
        const char* text;
        float hpfBefore, lpfBefore, midBefore;
        std::function<void()> check;
    };
    const Case cases[] = {
        // In range: the knob that maps onto the typed frequency.
        { &hpfField, "500", 0.0f, 1.0f, 0.0f, [&]
          { EXPECT_NEAR (hpfHz(), 500.0, 0.5); } },
        { &lpfField, "2.5k", 0.0f, 1.0f, 0.0f, [&]
          { EXPECT_NEAR (lpfHz(), 2500.0, 2.5); } },
        // Beyond the cutoff range: the range's end.
        { &hpfField, "-300", 0.4f, 1.0f, 0.0f, [&]
          { EXPECT_NEAR (hpfHz(), hzOf (*processor.toneHPFParamMapper, *processor.tonePreHPF->cutoff, 0.0f), 0.01); } },
        { &lpfField, "90000", 0.0f, 0.5f, 0.0f, [&]
          { EXPECT_EQ (processor.toneLPF->get(), 1.0f); } },
        // Above the low-pass: the low-pass moves half an octave up; at its end, the high-pass
        // goes back half an octave below it.
        { &hpfField, "8000", 0.0f, 0.6f, 0.0f, [&]
          { EXPECT_NEAR (std::log2 (lpfHz() / hpfHz()), 0.5, 0.01); } },
        { &hpfField, "50000", 0.0f, 0.5f, 0.0f, [&]
          { EXPECT_NEAR (std::log2 (lpfHz() / hpfHz()), 0.5, 0.01); } },
        { &lpfField, "10", 0.3f, 1.0f, 0.0f, [&]
          { EXPECT_EQ (processor.toneHPF->get(), 0.0f); } },
        // No number reads 0 Hz: the range's start. A non-finite number changes nothing.
        { &hpfField, "abc", 0.4f, 1.0f, 0.0f, [&]
          { EXPECT_NEAR (hpfHz(), hzOf (*processor.toneHPFParamMapper, *processor.tonePreHPF->cutoff, 0.0f), 0.01); } },
        { &hpfField, "nan", 0.4f, 1.0f, 0.0f, [&]
          { EXPECT_EQ (processor.toneHPF->get(), 0.4f); } },
        // Tone knobs: percent, limited to -100..+100.
        { &midField, "250", 0.0f, 1.0f, 0.2f, [&]
          { EXPECT_EQ (processor.toneMid->get(), 1.0f); } },
        { &midField, "-400", 0.0f, 1.0f, 0.2f, [&]
          { EXPECT_EQ (processor.toneMid->get(), -1.0f); } },
        { &midField, "loud", 0.0f, 1.0f, 0.2f, [&]
          { EXPECT_FLOAT_EQ (processor.toneMid->get(), 0.0f); } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.field->getParameter()->getName (100)) + " <- " + c.text);
        setPlain (*processor.toneLPF, 1.0f);
        setPlain (*processor.toneHPF, c.hpfBefore);
        setPlain (*processor.toneLPF, c.lpfBefore);
        setPlain (*processor.toneMid, c.midBefore);

        c.field->setText (c.text, false);
        c.field->returnPressed();
        c.check();

        // The high-pass never ends above the low-pass, and the filters stay apart unless a knob
        // sits at its end.
        EXPECT_LT (hpfHz(), lpfHz());
        const bool atAnEnd = processor.toneHPF->get() == 0.0f || processor.toneLPF->get() == 1.0f;
        if (! atAnEnd)
        {
            EXPECT_GE (std::log2 (lpfHz() / hpfHz()), 0.49 - 1.0e-3);
        }
    }
}

TEST_F (ToneEditor, EveryValueFieldRefusesANonFiniteNumberAndTakesWhatItsParserReads)
{
    // Every field a user can type into: the trim boxes (decibels), the pop-ups of the faders and
    // the curve points (percent) and those of the filter handles (hertz).
    struct Field
    {
        EditableParamValue* field;
        bool decibels;
    };
    std::vector<Field> fields { { &editor->inputGainEditor, true }, { &editor->outputGainEditor, true } };
    for (QeloSlider* slider : { (QeloSlider*) &editor->eqSlider[0], (QeloSlider*) &editor->eqSlider[1], (QeloSlider*) &editor->eqSlider[2],
                                (QeloSlider*) &editor->airSlider, (QeloSlider*) &editor->hpfSlider, (QeloSlider*) &editor->lpfSlider })
        fields.push_back ({ &slider->getValueEditor()->getValueText(), false });
    for (auto& point : editor->eqCurveView.pointEditors)
        fields.push_back ({ &point.valueEditor->getValueText(), false });

    const auto values = [&]
    {
        std::vector<float> v;
        for (auto* p : processor.getParameters())
            v.push_back (p->getValue());
        return v;
    };

    const auto minusInfinity = "-" + tqfx::infinitySymbol;

    for (const auto& [field, decibels] : fields)
    {
        auto& parameter = *field->getParameter();
        SCOPED_TRACE (parameter.getName (100));
        const auto isFilter = field->getParameter() == processor.toneHPF || field->getParameter() == processor.toneLPF;

        // Away from the ends, so that a change to either end shows; the filters apart.
        const auto reset = [&]
        {
            setPlain (*processor.toneLPF, 1.0f);
            setPlain (*processor.toneHPF, 0.0f);
            parameter.setValueNotifyingHost (0.6f);
            field->updateText();
            editor->undoManager.clearUndoHistory();
        };
        const auto commit = [&] (const juce::String& text)
        {
            reset();
            field->setText (text, false);
            field->returnPressed();
            return values();
        };

        uitest::expectTypedTextRules (*field, decibels, editor->undoManager, reset, values);

        // In decibels, the text shown at silence, typed back, is silence.
        if (decibels)
        {
            parameter.setValueNotifyingHost (0.0f);
            field->updateText();
            const auto silence = field->getText();
            EXPECT_TRUE (silence.startsWith (minusInfinity)) << silence;
            commit (silence);
            EXPECT_EQ (parameter.getValue(), 0.0f);
        }

        // A finite number beyond the range: its end (the filter rule may move a filter back).
        for (const auto& [text, end] : { std::pair<const char*, float> { "1e30", 1.0f }, { "-1e30", 0.0f } })
        {
            SCOPED_TRACE (text);
            commit (text);
            if (! isFilter)
            {
                EXPECT_EQ (parameter.getValue(), end);
            }
            EXPECT_NE (parameter.getValue(), 0.6f);
        }
    }
}

TEST_F (ToneEditor, EveryValueBoxShowsItsWholeTextAtEveryValue)
{
    // Each box with the parameter whose texts it shows (the filter boxes show the cutoffs).
    struct Box
    {
        EditableParamValue* field;
        juce::RangedAudioParameter* shown;
        std::vector<float> extremes; // plain values of the shown parameter, for the renders
    };
    const auto db = [] (float decibels)
    { return std::pow (10.0f, decibels / 20.0f); };
    const std::vector<float> gains { 0.0f, 1.0e-6f, db (-30.0f), db (-3.0f), db (5.8f), 4.0f };
    const std::vector<float> signedPercents { -1.0f, -0.88f, 1.0f };
    const std::vector<float> cutoffs { 20.0f, 888.0f, 19999.0f, 20000.0f };

    auto fieldOf = [] (QeloSlider& s) -> EditableParamValue*
    { return &s.getValueEditor()->getValueText(); };
    const Box boxes[] = {
        { &editor->inputGainEditor, processor.inputGainParameter, gains },
        { &editor->outputGainEditor, processor.outputGainParameter, gains },
        { fieldOf (editor->eqSlider[0]), processor.toneLow, signedPercents },
        { fieldOf (editor->eqSlider[1]), processor.toneMid, signedPercents },
        { fieldOf (editor->eqSlider[2]), processor.toneHigh, signedPercents },
        { fieldOf (editor->airSlider), processor.toneExciterGain, { 0.0f, 1.0f } },
        { &editor->eqCurveView.pointEditors[0].valueEditor->getValueText(), processor.toneLowFreq, signedPercents },
        { &editor->eqCurveView.pointEditors[1].valueEditor->getValueText(), processor.toneMidFreq, signedPercents },
        { &editor->eqCurveView.pointEditors[2].valueEditor->getValueText(), processor.toneHighFreq, signedPercents },
        { fieldOf (editor->hpfSlider), processor.tonePreHPF->cutoff, cutoffs },
        { fieldOf (editor->lpfSlider), processor.tonePreLPF->cutoff, cutoffs },
    };

    // Every text of the range, measured the way the field lays it out; the widest on screen.
    for (const auto& box : boxes)
        uitest::expectWholeTextAcrossTheRange (*box.field, *box.shown, box.extremes, [&box] (const juce::String& text)
                                               { EXPECT_EQ (text.toStdString(), (box.shown->getCurrentValueAsText() + box.shown->getLabel()).toStdString()); });

    // -3.0 dB in the input box, with its minus.
    setPlain (*processor.inputGainParameter, db (-3.0f));
    editor->inputGainEditor.updateText();
    EXPECT_EQ (editor->inputGainEditor.getText(), "-3.0dB");
    for (const auto scale : { 1, 2 })
        saveRender (renderComponent (editor->inputGainEditor, (float) scale), "tone-input-box-minus-3dB@" + juce::String (scale) + "x");
}

TEST_F (ToneEditor, PresetBarShowsAShortNameWholeAndKeepsTheMarkOffTheChevron)
{
    // The chevron the background draws lies in the layout's arrow area: ink there, the plain
    // well in the 4 columns left of it.
    const auto arrow = ToneEditorLayout::presetArrow;
    const auto background = juce::ImageFileFormat::loadFrom (artworkFile ("tone", "background.png"));
    ASSERT_TRUE (background.isValid());
    const auto well = background.getPixelAt (arrow.getX() - 4, arrow.getCentreY());
    int chevronPixels = 0;
    for (int y = arrow.getY() - 2; y < arrow.getBottom() + 2; ++y)
    {
        for (int x = arrow.getX() - 4; x < arrow.getX(); ++x)
            EXPECT_EQ (background.getPixelAt (x, y), well) << x << ", " << y;
        for (int x = arrow.getX(); x < arrow.getRight(); ++x)
            chevronPixels += background.getPixelAt (x, y) != well ? 1 : 0;
    }
    EXPECT_GT (chevronPixels, 6);
    EXPECT_EQ (editor->presetName.getArrow(), arrow - editor->presetName.getPosition());

    auto& presets = processor.getPresetManager();
    const juce::String shortName ("My Voice"), longName ("Bright Vocal Take");
    presets.savePreset (shortName);
    EXPECT_EQ (editor->presetName.getShownText(), shortName);

    // A long name, modified: cut, its mark right after it, and the chevron as the background
    // draws it.
    presets.savePreset (longName);
    setPlain (*processor.toneMid, 0.5f);
    ASSERT_TRUE (pumpUntil ([&]
                            { return presets.isModified(); }));
    EXPECT_TRUE (editor->presetName.getShownText().endsWith ("... *")) << editor->presetName.getShownText();

    for (const auto scale : { 1, 2 })
    {
        const auto render = renderComponent (*editor, (float) scale);
        saveRender (render.getClippedImage (editor->presetName.getBounds() * scale), "tone-preset-bar-modified@" + juce::String (scale) + "x");
        const auto art = juce::ImageFileFormat::loadFrom (artworkFile ("tone", scale == 2 ? "background@2x.png" : "background.png"));
        const auto area = arrow.expanded (1) * scale;
        EXPECT_TRUE (regionMatches (render, area, art.getClippedImage (area).createCopy(), 2)) << scale;
    }

    for (const auto& name : { shortName, longName })
        presets.deletePreset (presets.findPreset ({}, name).id);
}
