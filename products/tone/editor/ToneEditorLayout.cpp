/*
 * Holds the tone editor's layout as four tables: components with image, place, size and parent,
 * then value pop-ups, tooltips and pop-up panels. Each function builds its table once, on its
 * first call, and returns it by const reference, so all callers share one copy. Rows hold no
 * editor; each carries a captureless lambda, converted to a function pointer, that picks the
 * member out of whichever editor it is given.
 */
#include "ToneEditorLayout.h"
#include "QeloToneAudioProcessorEditor.h"

namespace ToneEditorLayout
{
namespace
{
// Keeps each row of the tables on one line.
#define QELO_MEMBER(expression) [] (Editor& e) -> juce::Component& { return expression; }
// Both macros make captureless lambdas, which is what lets them convert to the function-pointer
// fields of the rows. QELO_MEMBER spells out juce::Component& as the return type, since a deduced
// one would be a copy of the member, not a reference to it; QELO_TARGETS is variadic, so one row
// can list several targets.
#define QELO_TARGETS(...) [] (Editor& e) { return juce::Array<juce::Component*> { __VA_ARGS__ }; }

// Short aliases of the two Parent values keep each row on one line.
constexpr auto editor = Parent::editor;
constexpr auto credit = Parent::creditScreen;
} // namespace

// Rows come in add order, and within one parent a later row lies above an earlier one. So
// glareImage and screenModOff, the last editor rows, cover eqCurveView and the sliders where they
// overlap, and the credit rows in between leave that stacking alone.
const std::vector<Placement>& components()
{
    // A 0 x 0 size takes one frame of the image; only rows with a null image, which draw
    // themselves, give a size. A leading '*' marks members reached through a pointer, which the
    // lambda dereferences. The five modeIcons share 124, 46 and the five modeLabels share 182,
    // 175, so each set is stacked on one spot.
    static const std::vector<Placement> table {
        { "backgroundImage", "background", 0, 0, 0, 0, editor, QELO_MEMBER (e.backgroundImage) },
        { "creditScreenBackground", "credit-screen", 0, 0, 0, 0, credit, QELO_MEMBER (e.creditScreenBackground) },
        { "moduleGlow", "tone-glow", 154, 65, 0, 0, editor, QELO_MEMBER (e.moduleGlow) },
        { "airGlow", "air-glow", 153, 229, 0, 0, editor, QELO_MEMBER (e.airGlow) },
        { "pluginLogoButton", "plugin-logo", 1, 8, 0, 0, editor, QELO_MEMBER (e.pluginLogoButton) },
        { "undoButton", "undo-button", 110, 13, 0, 0, editor, QELO_MEMBER (e.undoButton) },
        { "redoButton", "redo-button", 133, 13, 0, 0, editor, QELO_MEMBER (e.redoButton) },
        { "presetName", nullptr, 170, 13, 101, 34, editor, QELO_MEMBER (e.presetName) },
        { "presetSaveButton", "save-button", 275, 13, 0, 0, editor, QELO_MEMBER (e.presetSaveButton) },
        { "tooltipToggleButton", "tooltip-button", 327, 13, 0, 0, editor, QELO_MEMBER (e.tooltipToggleButton) },
        { "bypassButton", "bypass-button", 374, 13, 0, 0, editor, QELO_MEMBER (e.bypassButton) },
        { "inputKnob", "trim", 16, 168, 0, 0, editor, QELO_MEMBER (e.inputKnob) },
        { "outputKnob", "trim", 379, 168, 0, 0, editor, QELO_MEMBER (e.outputKnob) },
        { "inputGainEditor", nullptr, 13, 193, 31, 10, editor, QELO_MEMBER (e.inputGainEditor) },
        { "outputGainEditor", nullptr, 376, 193, 31, 10, editor, QELO_MEMBER (e.outputGainEditor) },
        { "inputMeter[0]", "trim-meter", 52, 168, 0, 0, editor, QELO_MEMBER (e.inputMeter[0]) },
        { "inputMeter[1]", "trim-meter", 58, 168, 0, 0, editor, QELO_MEMBER (e.inputMeter[1]) },
        { "outputMeter[0]", "trim-meter", 349, 168, 0, 0, editor, QELO_MEMBER (e.outputMeter[0]) },
        { "outputMeter[1]", "trim-meter", 355, 168, 0, 0, editor, QELO_MEMBER (e.outputMeter[1]) },
        { "prevModeButton", "prev-mode", 40, 111, 0, 0, editor, QELO_MEMBER (e.prevModeButton) },
        { "nextModeButton", "next-mode", 371, 111, 0, 0, editor, QELO_MEMBER (e.nextModeButton) },
        { "*modeSelectors[0]", "mode-selector", 208, 196, 0, 0, editor, QELO_MEMBER (*e.modeSelectors[0]) },
        { "inputMeterLabel", "in-label", 58, 194, 0, 0, editor, QELO_MEMBER (e.inputMeterLabel) },
        { "outputMeterLabel", "out-label", 349, 194, 0, 0, editor, QELO_MEMBER (e.outputMeterLabel) },
        { "*modeIcons[0]", "tone-icon-1", 124, 46, 0, 0, editor, QELO_MEMBER (*e.modeIcons[0]) },
        { "*modeIcons[1]", "tone-icon-2", 124, 46, 0, 0, editor, QELO_MEMBER (*e.modeIcons[1]) },
        { "*modeIcons[2]", "tone-icon-3", 124, 46, 0, 0, editor, QELO_MEMBER (*e.modeIcons[2]) },
        { "*modeIcons[3]", "tone-icon-4", 124, 46, 0, 0, editor, QELO_MEMBER (*e.modeIcons[3]) },
        { "*modeIcons[4]", "tone-icon-5", 124, 46, 0, 0, editor, QELO_MEMBER (*e.modeIcons[4]) },
        { "*modeLabels[0]", "tone-label-1", 182, 175, 0, 0, editor, QELO_MEMBER (*e.modeLabels[0]) },
        { "*modeLabels[1]", "tone-label-2", 182, 175, 0, 0, editor, QELO_MEMBER (*e.modeLabels[1]) },
        { "*modeLabels[2]", "tone-label-3", 182, 175, 0, 0, editor, QELO_MEMBER (*e.modeLabels[2]) },
        { "*modeLabels[3]", "tone-label-4", 182, 175, 0, 0, editor, QELO_MEMBER (*e.modeLabels[3]) },
        { "*modeLabels[4]", "tone-label-5", 182, 175, 0, 0, editor, QELO_MEMBER (*e.modeLabels[4]) },
        { "eqCurveView", nullptr, 44, 229, 332, 125, editor, QELO_MEMBER (e.eqCurveView) },
        { "eqFFTDisplayButton", "analyzer-button", 42, 326, 0, 0, editor, QELO_MEMBER (e.eqFFTDisplayButton) },
        { "eqSlider[0]", "eq-slider", 66, 366, 0, 0, editor, QELO_MEMBER (e.eqSlider[0]) },
        { "eqSlider[1]", "eq-slider", 147, 366, 0, 0, editor, QELO_MEMBER (e.eqSlider[1]) },
        { "eqSlider[2]", "eq-slider", 228, 366, 0, 0, editor, QELO_MEMBER (e.eqSlider[2]) },
        { "airSlider", "air-slider", 309, 366, 0, 0, editor, QELO_MEMBER (e.airSlider) },
        { "hpfSlider", "hpf-slider", 28, 528, 0, 0, editor, QELO_MEMBER (e.hpfSlider) },
        { "lpfSlider", "lpf-slider", 47, 528, 0, 0, editor, QELO_MEMBER (e.lpfSlider) },
        { "creditPdfButton", "pdf-button", 71, 519, 0, 0, credit, QELO_MEMBER (e.creditPdfButton) },
        { "creditUpdateButton", "update-button", 181, 519, 0, 0, credit, QELO_MEMBER (e.creditUpdateButton) },
        { "creditSupportButton", "support-button", 289, 519, 0, 0, credit, QELO_MEMBER (e.creditSupportButton) },
        { "creditVersionLabel", nullptr, 0, 241, 420, 32, credit, QELO_MEMBER (e.creditVersionLabel) },
        { "uiScaleButtons[0]", "gui-size-xs", 89, 22, 0, 0, credit, QELO_MEMBER (e.uiScaleButtons[0]) },
        { "uiScaleButtons[1]", "gui-size-s", 142, 22, 0, 0, credit, QELO_MEMBER (e.uiScaleButtons[1]) },
        { "uiScaleButtons[2]", "gui-size-default", 189, 22, 0, 0, credit, QELO_MEMBER (e.uiScaleButtons[2]) },
        { "uiScaleButtons[3]", "gui-size-l", 273, 22, 0, 0, credit, QELO_MEMBER (e.uiScaleButtons[3]) },
        { "uiScaleButtons[4]", "gui-size-xl", 319, 22, 0, 0, credit, QELO_MEMBER (e.uiScaleButtons[4]) },
        { "creditCloseButton", "close-button", 15, 21, 0, 0, credit, QELO_MEMBER (e.creditCloseButton) },
        { "screenModOff", "tone-screen-mod-off", 44, 227, 0, 0, editor, QELO_MEMBER (e.screenModOff) },
        { "glareImage", "glare", 2, 61, 0, 0, editor, QELO_MEMBER (e.glareImage) },
    };
    return table;
}

// Slider rows name the slider by its name in components() and leave index at 0; curve-point rows
// name the point's parameter id and give its index 0, 1 or 2.
const std::vector<ValueEditorPlacement>& valueEditors()
{
    // At 11 points "+100%" takes 41.8 of the 39 pixels a small box's field has for text and
    // "20.0kHz" 52.6 of the large box's 51: those boxes use the largest quarter point size at
    // which every text of their range fits.
    using V = ValueEditorPlacement;
    // Each eq box sits 5 pixels left of its slider and 26 above it: eqSlider[1] at 147, 366 gets
    // its box at 142, 340. Only the large filter boxes lower their field, by 3.
    static const std::vector<ValueEditorPlacement> table {
        { V::slider, "eqSlider[0]", 0, "value-editor", 61, 340, 0, 10.25f },
        { V::slider, "eqSlider[1]", 0, "value-editor", 142, 340, 0, 10.25f },
        { V::slider, "eqSlider[2]", 0, "value-editor", 223, 340, 0, 10.25f },
        { V::slider, "airSlider", 0, "value-editor", 304, 340, 0, 11.0f },
        { V::curvePoint, "tone_low_freq", 0, "value-editor", 120, 198, 0, 10.25f },
        { V::curvePoint, "tone_mid_freq", 1, "value-editor", 193, 198, 0, 10.25f },
        { V::curvePoint, "tone_high_freq", 2, "value-editor", 268, 198, 0, 10.25f },
        { V::slider, "hpfSlider", 0, "value-editor-large", 27, 564, 3, 10.5f },
        { V::slider, "lpfSlider", 0, "value-editor-large", 330, 564, 3, 10.5f },
    };
    return table;
}

// A tooltip row gives the image, its place and every component it applies to, so undo and redo
// share one tooltip.
const std::vector<TooltipPlacement>& tooltips()
{
    static const std::vector<TooltipPlacement> table {
        { "tooltip-bypass", 200, 47, QELO_TARGETS (&e.bypassButton) },
        { "tooltip-toggle", 113, 47, QELO_TARGETS (&e.tooltipToggleButton) },
        { "tooltip-save-new", 125, 47, QELO_TARGETS (&e.presetSaveButton) },
        { "tooltip-preset", 82, 47, QELO_TARGETS (&e.presetPrevButton, &e.presetNextButton, &e.presetName) },
        { "tooltip-history", 29, 47, QELO_TARGETS (&e.undoButton, &e.redoButton) },
        { "tooltip-input", 4, 95, QELO_TARGETS (&e.inputKnob, &e.inputGainEditor) },
        { "tooltip-output", 153, 196, QELO_TARGETS (&e.outputKnob, &e.outputGainEditor) },
        { "tooltip-mode-select", 75, 196, [] (Editor& e)
          {
              // This row lists every entry of modeSelectors in a loop rather than through
              // QELO_TARGETS, whereas components() places only modeSelectors[0].
              juce::Array<juce::Component*> selectors;
              for (auto* s : e.modeSelectors)
                  selectors.add (s);
              return selectors;
          } },
        { "tooltip-tone-display", 79, 108, QELO_TARGETS (&e.eqCurveView, &e.eqFFTDisplayButton) },
        { "tooltip-air", 94, 512, QELO_TARGETS (&e.airSlider) },
        { "tooltip-high", 166, 512, QELO_TARGETS (&e.eqSlider[2]) },
        { "tooltip-mid", 85, 512, QELO_TARGETS (&e.eqSlider[1]) },
        { "tooltip-low", 43, 512, QELO_TARGETS (&e.eqSlider[0]) },
        { "tooltip-filters", 49, 425, QELO_TARGETS (&e.hpfSlider, &e.lpfSlider) },
    };
    return table;
}

// Panels are in base-layout coordinates, and each lambda returns the pointer the member holds
// through get(), the indirection the '*' in the name marks. The browser and the delete dialog
// share 66, 54 and a width of 289, and differ only in height, 273 against 147.
const std::vector<PopUpPlacement>& popUps()
{
    static const std::vector<PopUpPlacement> table {
        { "*presetBrowser", { 66, 54, 289, 273 }, [] (Editor& e) -> PopUpModal*
          { return e.presetBrowser.get(); } },
        { "*deletePresetDialog", { 66, 54, 289, 147 }, [] (Editor& e) -> PopUpModal*
          { return e.deletePresetDialog.get(); } },
        { "*savePresetDialog", { 1, 54, 418, 200 }, [] (Editor& e) -> PopUpModal*
          { return e.savePresetDialog.get(); } },
    };
    return table;
}

#undef QELO_MEMBER
#undef QELO_TARGETS
} // namespace ToneEditorLayout
