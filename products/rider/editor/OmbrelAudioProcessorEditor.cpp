/*
 * Builds the level rider's editor from two static tables, which setupGraphics walks. Each layout
 * row gives a component's kind, sprite, parent and place, plus a function that returns that member
 * of whichever editor is passed, so one table serves every editor instance. Rows are added in
 * table order, which sets the z-order, and the tooltips row expands the tooltip table at its own
 * place. setupComponents binds the knobs, the sensitivity value and the meters to the processor,
 * and layoutComponents then reads the bounds setupGraphics gave. setPoweredOff switches the
 * controls on and off together.
 */
#include "OmbrelAudioProcessorEditor.h"

#include <rider/OmbrelAudioProcessor.h>
#include <ui/GraphicsResource.h>

// The pointer itself is const, so it always points at getSpriteTable.
const SpriteTableEntry* (*const OmbrelAudioProcessorEditor::spriteTable)() = getSpriteTable;

namespace
{
using Editor = OmbrelAudioProcessorEditor;
using Entry = Editor::LayoutEntry;
using Kind = Entry::Kind;
using Parent = Entry::Parent;

// The lambda captures nothing, so it converts to the plain function pointer juce::Component& (*)
// (Editor&) that both tables store; the expression is evaluated on the editor passed at call time.
#define QELO_MEMBER(expression) [] (Editor& e) -> juce::Component& { return expression; }
} // namespace

const std::vector<Entry>& OmbrelAudioProcessorEditor::getLayout()
{
    // Built on the first call and shared afterwards. Later rows end up above earlier ones, so the
    // bypass overlay and glare lie over the display. Sprites and images give only a top-left,
    // hence their zero sizes. The two value-editor rows have no name and reuse the knobs'
    // accessors, and the tooltips row has no accessor at all.
    static const std::vector<Entry> layout {
        { "backgroundImage", Kind::image, "background", Parent::editor, { 0, 0, 0, 0 }, QELO_MEMBER (e.backgroundImage) },
        { "creditScreenBackground", Kind::image, "credit-screen", Parent::creditScreen, { -34, -13, 0, 0 }, QELO_MEMBER (e.creditScreenBackground) },
        { "pluginLogoButton", Kind::spriteButton, "plugin-logo", Parent::editor, { 15, 10, 0, 0 }, QELO_MEMBER (e.pluginLogoButton) },
        { "undoButton", Kind::spriteButton, "undo-button", Parent::editor, { 142, 11, 0, 0 }, QELO_MEMBER (e.undoButton) },
        { "redoButton", Kind::spriteButton, "redo-button", Parent::editor, { 174, 11, 0, 0 }, QELO_MEMBER (e.redoButton) },
        { "presetName", Kind::presetName, nullptr, Parent::editor, { 258, 11, 163, 32 }, QELO_MEMBER (e.presetName) },
        { "presetPrevButton", Kind::spriteButton, "prev-preset-button", Parent::editor, { 420, 11, 0, 0 }, QELO_MEMBER (e.presetPrevButton) },
        { "presetNextButton", Kind::spriteButton, "next-preset-button", Parent::editor, { 451, 11, 0, 0 }, QELO_MEMBER (e.presetNextButton) },
        { "presetSaveButton", Kind::spriteButton, "save-button", Parent::editor, { 494, 11, 0, 0 }, QELO_MEMBER (e.presetSaveButton) },
        { "tooltipToggleButton", Kind::spriteButton, "tooltip-button", Parent::editor, { 662, 11, 0, 0 }, QELO_MEMBER (e.tooltipToggleButton) },
        { "bypassButton", Kind::spriteButton, "bypass-button", Parent::editor, { 706, 11, 0, 0 }, QELO_MEMBER (e.bypassButton) },
        { "speedKnob", Kind::spriteKnob, "knob", Parent::editor, { 668, 81, 0, 0 }, QELO_MEMBER (e.speedKnob) },
        { "outputGainKnob", Kind::spriteKnob, "knob", Parent::editor, { 668, 232, 0, 0 }, QELO_MEMBER (e.outputGainKnob) },
        { "creditPdfButton", Kind::spriteButton, "pdf-button", Parent::creditScreen, { 90, 351, 0, 0 }, QELO_MEMBER (e.creditPdfButton) },
        { "creditUpdateButton", Kind::spriteButton, "update-button", Parent::creditScreen, { 288, 351, 0, 0 }, QELO_MEMBER (e.creditUpdateButton) },
        { "creditSupportButton", Kind::spriteButton, "support-button", Parent::creditScreen, { 543, 351, 0, 0 }, QELO_MEMBER (e.creditSupportButton) },
        { "creditVersionLabel", Kind::label, nullptr, Parent::creditScreen, { 0, 195, 790, 32 }, QELO_MEMBER (e.creditVersionLabel) },
        { "uiScaleButtons[0]", Kind::spriteButton, "gui-size-xs", Parent::creditScreen, { 274, 19, 0, 0 }, QELO_MEMBER (e.uiScaleButtons[0]) },
        { "uiScaleButtons[1]", Kind::spriteButton, "gui-size-s", Parent::creditScreen, { 327, 19, 0, 0 }, QELO_MEMBER (e.uiScaleButtons[1]) },
        { "uiScaleButtons[2]", Kind::spriteButton, "gui-size-default", Parent::creditScreen, { 374, 19, 0, 0 }, QELO_MEMBER (e.uiScaleButtons[2]) },
        { "uiScaleButtons[3]", Kind::spriteButton, "gui-size-l", Parent::creditScreen, { 458, 19, 0, 0 }, QELO_MEMBER (e.uiScaleButtons[3]) },
        { "uiScaleButtons[4]", Kind::spriteButton, "gui-size-xl", Parent::creditScreen, { 504, 19, 0, 0 }, QELO_MEMBER (e.uiScaleButtons[4]) },
        { "creditCloseButton", Kind::spriteButton, "close-button", Parent::creditScreen, { 23, 18, 0, 0 }, QELO_MEMBER (e.creditCloseButton) },
        { nullptr, Kind::valueEditor, "value-editor", Parent::editor, { 698, 60, 0, 0 }, QELO_MEMBER (e.speedKnob) },
        { nullptr, Kind::valueEditor, "value-editor-wide", Parent::editor, { 693, 211, 0, 0 }, QELO_MEMBER (e.outputGainKnob) },
        { "inputMeter[0]", Kind::spriteMeter, "ombrel-meter", Parent::editor, { 34, 83, 0, 0 }, QELO_MEMBER (e.inputMeter[0]) },
        { "inputMeter[1]", Kind::spriteMeter, "ombrel-meter", Parent::editor, { 59, 83, 0, 0 }, QELO_MEMBER (e.inputMeter[1]) },
        { "sliders", Kind::handles, nullptr, Parent::editor, { 16, 77, 106, 302 }, QELO_MEMBER (e.sliders) },
        { "display", Kind::display, nullptr, Parent::editor, { 122, 77, 522, 302 }, QELO_MEMBER (e.display) },
        { "sensitivityLabel", Kind::sprite, "sensitivity-label", Parent::editor, { 532, 77, 0, 0 }, QELO_MEMBER (e.sensitivityLabel) },
        { "sensitivityValue", Kind::draggableValue, nullptr, Parent::editor, { 610, 77, 30, 19 }, QELO_MEMBER (e.sensitivityValue) },
        { "bypassImage", Kind::image, "bypass-overlay", Parent::editor, { 14, 75, 0, 0 }, QELO_MEMBER (e.bypassImage) },
        { "glareImage", Kind::image, "glare", Parent::editor, { 14, 76, 0, 0 }, QELO_MEMBER (e.glareImage) },
        { nullptr, Kind::tooltips, nullptr, Parent::editor, {}, nullptr },
        { "*presetBrowser", Kind::popUp, nullptr, Parent::editor, { 250, 50, 289, 273 }, QELO_MEMBER (*e.presetBrowser) },
        { "*deletePresetDialog", Kind::popUp, nullptr, Parent::editor, { 250, 50, 289, 147 }, QELO_MEMBER (*e.deletePresetDialog) },
        { "*savePresetDialog", Kind::popUp, nullptr, Parent::editor, { 186, 50, 418, 200 }, QELO_MEMBER (*e.savePresetDialog) },
    };
    return layout;
}

const std::vector<OmbrelAudioProcessorEditor::TooltipEntry>& OmbrelAudioProcessorEditor::getTooltipLayout()
{
    // Each row is one tooltip picture at a fixed top-left; several targets can share one tooltip,
    // as the preset buttons and the preset name do.
    static const std::vector<TooltipEntry> tooltips {
        { "tooltip-bypass", { 569, 43 }, { QELO_MEMBER (e.bypassButton) } },
        { "tooltip-toggle", { 509, 43 }, { QELO_MEMBER (e.tooltipToggleButton) } },
        { "tooltip-save-new", { 409, 43 }, { QELO_MEMBER (e.presetSaveButton) } },
        { "tooltip-preset", { 274, 43 }, { QELO_MEMBER (e.presetPrevButton), QELO_MEMBER (e.presetNextButton), QELO_MEMBER (e.presetName) } },
        { "tooltip-history", { 71, 43 }, { QELO_MEMBER (e.undoButton), QELO_MEMBER (e.redoButton) } },
        { "tooltip-speed-knob", { 450, 176 }, { QELO_MEMBER (e.speedKnob) } },
        { "tooltip-output", { 484, 328 }, { QELO_MEMBER (e.outputGainKnob) } },
        { "tooltip-sensitivity", { 366, 94 }, { QELO_MEMBER (e.sensitivityValue) } },
        { "tooltip-target", { 88, 164 }, { QELO_MEMBER (e.sliders) } },
    };
    return tooltips;
}

#undef QELO_MEMBER

//==============================================================================
OmbrelAudioProcessorEditor::OmbrelAudioProcessorEditor (OmbrelAudioProcessor& p)
    : QeloAudioProcessorEditor (p, 790, 434)
    , processor (p)
    , sliders (p, &undoManager)
    , display (p)
{
    // The background image covers the editor and is opaque: nothing behind it needs painting.
    setOpaque (true);
    backgroundImage.setOpaque (true);
}

OmbrelAudioProcessorEditor::~OmbrelAudioProcessorEditor() = default;

void OmbrelAudioProcessorEditor::setupComponents()
{
    // Each control writes its parameter through the editor's undo manager, so drags and typed
    // values become undo steps.
    speedKnob.setParameter (processor.speed, &undoManager);
    outputGainKnob.setParameter (processor.outputGain, &undoManager);
    sensitivityValue.setParameter (processor.sensitivity, &undoManager);

    // "50%": the label right after the number, in the drawn text and in the typing field alike.
    const auto font = GraphicsResource::getInstance()->getFont (2).withPointHeight (11.0f);
    sensitivityValue.valueFont = font;
    sensitivityValue.labelFont = font;
    // Right-justified, the last character keeps its place as the text grows from "5%" to "100%".
    sensitivityValue.setJustification (juce::Justification::centredRight);
    sensitivityValue.showLabel = true;
    sensitivityValue.spaceBeforeLabel = false;
    // The typing field keeps label flags of its own. They are set to match, and updateText
    // rebuilds its text so that the double-click field shows the same "50%" form.
    sensitivityValue.getTextField().showLabel = true;
    sensitivityValue.getTextField().spaceBeforeLabel = false;
    sensitivityValue.getTextField().updateText();
    // The label sprite is linked so that it shows the row matching the value's state.
    sensitivityValue.setLinkedSprite (&sensitivityLabel);

    // One meter per input channel, 0 and 1, both fed from the processor's input meter.
    for (int channel = 0; channel < 2; ++channel)
    {
        inputMeter[channel].setSource (processor.inputMeter, channel);
        inputMeter[channel].repaint();
    }
}

void OmbrelAudioProcessorEditor::layoutComponents()
{
    // "100%" is 33.3 pixels wide, more than the 30 of the value's place, which cut off its "1".
    // Once both are placed, the value's box takes in its label and 5 pixels on the right; its
    // text area ends where the value's place ends and starts 5 pixels further left.
    const auto label = sensitivityLabel.getBounds();
    const auto value = sensitivityValue.getBounds();
    // Worked example from the table: the value sits at x 610 with width 30, and the label starts
    // at 532. If the label ends before 640, the union runs from 532 to 640 and the box is 113
    // wide. The text area then runs from 73 to 108 inside the box, 35 pixels, which is room for
    // "100%".
    const auto box = label.getUnion (value).withWidth (label.getUnion (value).getWidth() + 5);

    sensitivityValue.setBounds (box);
    // The text area is in the box's own coordinates: the value's old rectangle shifted by the
    // box's top-left, with its left edge moved 5 pixels further left.
    sensitivityValue.setTextArea ((value - box.getPosition()).withLeft (value.getX() - box.getX() - 5));
}

void OmbrelAudioProcessorEditor::setupGraphics()
{
    // Each add call puts its component above those added before it, so rows are handled strictly
    // in table order.
    for (const auto& entry : getLayout())
    {
        if (entry.kind == Kind::tooltips)
        {
            for (const auto& t : getTooltipLayout())
            {
                auto* tooltip = tooltips.add (new Tooltip());
                tooltip->setImage (t.image);
                // "tooltip-bypass" would reach a pixel past the editor's right edge: every
                // tooltip is moved inside the editor.
                tooltip->setBounds (tooltip->getBounds().withPosition (t.position).constrainedWithin (getLocalBounds()));
                // Each target accessor is called on this editor to reach the component the tooltip
                // attaches to.
                for (auto* target : t.targets)
                    tooltip->attachTo (&target (*this));
                // Added hidden, above everything added before the tooltips row.
                addChildComponent (tooltip);
            }
            // The tooltips row has no member accessor, so it must skip the shared code below,
            // which starts by calling entry.member.
            continue;
        }

        auto& component = entry.member (*this);
        // Credit-screen rows are placed relative to the credit screen, which is why its background
        // can sit at -34, -13.
        juce::Component& parent = entry.parent == Parent::creditScreen ? creditScreen : *this;

        switch (entry.kind)
        {
            // The row's member is the knob itself. continue skips the naming and adding below,
            // which would rename the knob from the row's null name and add it a second time.
            case Kind::valueEditor:
                // Added hidden to the knob's parent; it shows while the knob is used.
                if (auto* knob = dynamic_cast<QeloSlider*> (&component))
                    knob->createValueEditor (entry.bounds.getX(), entry.bounds.getY(), entry.sprite);
                continue;

            // The pop-up spans the whole editor, while the row's bounds place its panel. continue
            // keeps it out of addAndMakeVisible, so it starts hidden.
            case Kind::popUp:
                if (auto* popUp = dynamic_cast<PopUpModal*> (&component))
                {
                    popUp->setName (entry.name);
                    popUp->setBounds (getLocalBounds());
                    popUp->panel.setBounds (entry.bounds);
                    addChildComponent (popUp);
                }
                continue;

            // Images and sprites keep the size their picture gives them; only the row's top-left
            // is used.
            case Kind::image:
                if (auto* image = dynamic_cast<ImageComponent*> (&component))
                    image->setImage (entry.sprite);
                component.setTopLeftPosition (entry.bounds.getPosition());
                break;

            case Kind::spriteButton:
                if (auto* button = dynamic_cast<SpriteButton*> (&component))
                    button->setSprite (entry.sprite);
                component.setTopLeftPosition (entry.bounds.getPosition());
                break;

            case Kind::spriteKnob:
            case Kind::spriteMeter:
            case Kind::sprite:
                if (auto* sprite = dynamic_cast<SpriteComponentBase*> (&component))
                    sprite->setSprite (entry.sprite);
                component.setTopLeftPosition (entry.bounds.getPosition());
                break;

            // Every other kind takes the row's full rectangle. The tooltips case never reaches
            // this point, since that row continued above.
            case Kind::presetName:
            case Kind::label:
            case Kind::handles:
            case Kind::display:
            case Kind::draggableValue:
            case Kind::tooltips:
            default:
                component.setBounds (entry.bounds);
                break;
        }

        component.setName (entry.name);
        // Shown at once on the parent chosen above, stacked by table position.
        parent.addAndMakeVisible (component);
    }

    // The save dialog's tooltips follow its panel, which the rider puts further right than the tone.
    savePresetDialog->overwriteLibraryTooltip.setTopLeftPosition (497, 231);
    savePresetDialog->saveExistingTooltip.setTopLeftPosition (362, 233);
}

void OmbrelAudioProcessorEditor::setPoweredOff (bool isOff)
{
    // Only the two knobs change sprite column; the sensitivity value and the display are just
    // disabled further down.
    for (auto* knob : { &speedKnob, &outputGainKnob })
    {
        knob->setEnabled (! isOff);
        // The knob sprite's second column is its switched-off look.
        knob->setStateColumn (isOff ? 1 : 0, SpriteSlider::normalState | SpriteSlider::hoverState | SpriteSlider::dragState);
        // Redraws the knob from the column just chosen.
        knob->updateFrame();

        // A press still shows the knob's value pop-up; its field takes no typing while off.
        if (auto* popUp = knob->getValueEditor())
            popUp->setEnabled (! isOff);
    }

    // Once disabled, the value reports state 3 and draws in that state's dim colour.
    sensitivityValue.setEnabled (! isOff);
    display.setEnabled (! isOff);
}
