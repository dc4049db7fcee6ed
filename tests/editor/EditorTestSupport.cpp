/*
 * Shared test support for the editor tests. A test editor gives each part of the base editor a
 * name, a sprite and a fixed place on the editor or the credit screen, and attaches its tooltips.
 * A fixture gives each test a fresh settings singleton and an initialised processor, opens wrapped
 * editors and writes preset files. Helpers find the alert windows on the desktop, read their
 * title, message, icon and buttons, and close them. openEditor must call initialise after building
 * the wrapper, because the extension points run only then.
 */
#include "EditorTestSupport.h"

#include <MouseEvents.h>

#include <processor/ProductInfo.h>

namespace edtest
{
namespace
{
// The name given here matches the member's name, so parts can be told apart by name.
void place (juce::Component& parent, juce::Component& child, const juce::String& name, int x, int y)
{
    child.setName (name);
    child.setTopLeftPosition (x, y);
    parent.addAndMakeVisible (child);
}

void placeButton (juce::Component& parent, SpriteButton& button, const juce::String& name, const juce::String& sprite, int x, int y)
{
    button.setSprite (sprite);
    place (parent, button, name, x, y);
}

void placeImage (juce::Component& parent, ImageComponent& image, const juce::String& name, const juce::String& sprite, int x, int y)
{
    image.setImage (sprite);
    place (parent, image, name, x, y);
}

// The pop-up covers the whole editor with its panel at the given rectangle. addChildComponent
// leaves it hidden until shown.
void placePopUp (juce::Component& editor, PopUpModal& popUp, const juce::String& name, juce::Rectangle<int> panel)
{
    popUp.setName (name);
    popUp.setBounds (editor.getLocalBounds());
    popUp.panel.setBounds (panel);
    editor.addChildComponent (popUp);
}
} // namespace

// 790 x 434 is the unscaled size, which the wrapper multiplies by the UI scale.
RiderTestEditor::RiderTestEditor (QeloAudioProcessor& p)
    : QeloAudioProcessorEditor (p, 790, 434)
{
}

// Only an Ombrel processor has a speed parameter, and any other processor leaves the knob
// unattached. Passing the undo manager makes knob changes undoable.
void RiderTestEditor::setupComponents()
{
    auto* rider = dynamic_cast<OmbrelAudioProcessor*> (&processor);
    if (rider != nullptr)
        speedKnob.setParameter (rider->speed, &undoManager);
}

void RiderTestEditor::setupGraphics()
{
    placeImage (*this, backgroundImage, "backgroundImage", "background", 0, 0);
    placeImage (creditScreen, creditScreenBackground, "creditScreenBackground", "credit-screen", -34, -13);
    placeButton (*this, pluginLogoButton, "pluginLogoButton", "plugin-logo", 15, 10);
    placeButton (*this, undoButton, "undoButton", "undo-button", 142, 11);
    placeButton (*this, redoButton, "redoButton", "redo-button", 174, 11);
    // The bounds give the label its size, and place() then sets the same top-left corner.
    presetName.setBounds (258, 11, 163, 32);
    place (*this, presetName, "presetName", 258, 11);
    placeButton (*this, presetPrevButton, "presetPrevButton", "prev-preset-button", 420, 11);
    placeButton (*this, presetNextButton, "presetNextButton", "next-preset-button", 451, 11);
    placeButton (*this, presetSaveButton, "presetSaveButton", "save-button", 494, 11);
    placeButton (*this, tooltipToggleButton, "tooltipToggleButton", "tooltip-button", 662, 11);
    placeButton (*this, bypassButton, "bypassButton", "bypass-button", 706, 11);
    speedKnob.setSprite ("knob");
    place (*this, speedKnob, "speedKnob", 668, 81);
    placeButton (creditScreen, creditPdfButton, "creditPdfButton", "pdf-button", 90, 351);
    placeButton (creditScreen, creditUpdateButton, "creditUpdateButton", "update-button", 288, 351);
    placeButton (creditScreen, creditSupportButton, "creditSupportButton", "support-button", 543, 351);
    creditVersionLabel.setBounds (0, 195, 790, 32);
    place (creditScreen, creditVersionLabel, "creditVersionLabel", 0, 195);

    // The sprite names and x positions pair up by index with uiScaleButtons[0] to [4].
    const char* sizeSprites[] = { "gui-size-xs", "gui-size-s", "gui-size-default", "gui-size-l", "gui-size-xl" };
    const int sizeX[] = { 274, 327, 374, 458, 504 };
    for (int i = 0; i < 5; ++i)
        placeButton (creditScreen, uiScaleButtons[i], "uiScaleButtons[" + juce::String (i) + "]", sizeSprites[i], sizeX[i], 19);

    placeButton (creditScreen, creditCloseButton, "creditCloseButton", "close-button", 23, 18);
    placeImage (*this, bypassImage, "bypassImage", "bypass-overlay", 14, 75);
    placeImage (*this, glareImage, "glareImage", "glare", 14, 76);

    // Each tooltip is owned by the tooltips array, attached to every target given and added hidden
    // at y 43.
    const auto addTooltip = [this] (const juce::String& image, int x, std::initializer_list<juce::Component*> targets)
    {
        auto* tooltip = tooltips.add (new Tooltip());
        tooltip->setImage (image);
        tooltip->setTopLeftPosition (x, 43);
        for (auto* target : targets)
            tooltip->attachTo (target);
        addChildComponent (tooltip);
    };
    addTooltip ("tooltip-bypass", 569, { &bypassButton });
    addTooltip ("tooltip-toggle", 509, { &tooltipToggleButton });
    addTooltip ("tooltip-save-new", 409, { &presetSaveButton });
    addTooltip ("tooltip-preset", 274, { &presetPrevButton, &presetNextButton, &presetName });
    addTooltip ("tooltip-history", 71, { &undoButton, &redoButton });

    // The pop-ups are dereferenced here, so they must already exist. The set-up test shows the
    // browser exists from setupPresetComponents on.
    placePopUp (*this, *presetBrowser, "*presetBrowser", { 250, 50, 289, 273 });
    placePopUp (*this, *deletePresetDialog, "*deletePresetDialog", { 250, 50, 289, 147 });
    placePopUp (*this, *savePresetDialog, "*savePresetDialog", { 186, 50, 418, 200 });
    savePresetDialog->overwriteLibraryTooltip.setTopLeftPosition (497, 231);
    savePresetDialog->saveExistingTooltip.setTopLeftPosition (362, 233);
}

//==============================================================================
EditorFixture::EditorFixture()
{
    // The settings file is made afresh inside the temporary folders.
    if (auto* s = SettingsFile::getInstance())
        delete s;

    // The processor is made after the old settings singleton is gone, so the next use creates it
    // afresh.
    processor = makeProcessor();
}

EditorFixture::~EditorFixture()
{
    // Alerts are closed before the processor is destroyed, and the settings singleton is deleted
    // last so the next test starts clean.
    closeAlerts();
    processor.reset();

    if (auto* s = SettingsFile::getInstance())
        delete s;
}

std::unique_ptr<OmbrelAudioProcessor> EditorFixture::makeProcessor()
{
    auto p = std::make_unique<OmbrelAudioProcessor>();
    // Output from initialisation is silenced.
    qelo::test::quietly ([&]
                         { p->initialise(); });
    return p;
}

// A scale of 1.0 gives the 790 x 434 wrapper checked in the tests.
std::unique_ptr<Wrapper> EditorFixture::openEditor (OmbrelAudioProcessor& p)
{
    auto wrapper = std::make_unique<Wrapper> (p, 1.0f);
    wrapper->content->initialise();
    return wrapper;
}

juce::File EditorFixture::writeUserPreset (const juce::String& name, float targetDecibels)
{
    const auto file = folders.userPresetFolder().getChildFile (name + ".Qelopr");
    // Only the target level is written, with decibels converted to gain, for example -10 dB to
    // about 0.316.
    qelo::test::writePresetFile (file, { { "targetLevel", juce::Decibels::decibelsToGain (targetDecibels) } });
    return file;
}

juce::File EditorFixture::writeFactoryPreset (const juce::String& folder, const juce::String& name)
{
    const auto file = folders.factoryFolder().getChildFile (folder).getChildFile (name + ".Qelopr");
    qelo::test::writePresetFile (file, { { "targetLevel", juce::Decibels::decibelsToGain (-15.0f) } });
    return file;
}

//==============================================================================
std::vector<juce::AlertWindow*> openAlerts()
{
    std::vector<juce::AlertWindow*> alerts;
    // Scans the desktop components from the highest index down and keeps only the alert windows.
    for (int i = juce::Desktop::getInstance().getNumComponents(); --i >= 0;)
        if (auto* alert = dynamic_cast<juce::AlertWindow*> (juce::Desktop::getInstance().getComponent (i)))
            alerts.push_back (alert);
    return alerts;
}

AlertContent contentOf (juce::AlertWindow& alert)
{
    AlertContent c;
    c.title = alert.getName();
    // The message is the description after "title. ", for example "Error. Couldn't write" gives
    // "Couldn't write". If that prefix is missing, the result is empty.
    c.message = alert.getDescription().fromFirstOccurrenceOf (c.title + ". ", false, false);
    c.icon = alert.getAlertType();
    for (auto* child : alert.getChildren())
        if (auto* button = dynamic_cast<juce::TextButton*> (child))
            c.buttons.add (button->getButtonText());
    return c;
}

AlertContent takeAlert()
{
    // Waits up to 2000 ms for an alert. If none appears, the content stays default-constructed.
    // Every open alert is closed either way.
    qelo::test::pumpUntil ([]
                           { return ! openAlerts().empty(); },
                           2000);
    const auto alerts = openAlerts();
    AlertContent c;
    if (! alerts.empty())
        c = contentOf (*alerts.front());
    closeAlerts();
    return c;
}

void closeAlerts()
{
    // Ending the modal state dismisses each alert, and the wait of up to 2000 ms lets the desktop
    // drop them before the next check.
    for (auto* alert : openAlerts())
        alert->exitModalState (0);
    qelo::test::pumpUntil ([]
                           { return openAlerts().empty(); },
                           2000);
}

juce::MouseEvent mouseEventOn (juce::Component& component, juce::Point<float> position)
{
    // The same position is given for both points.
    return qelo::test::mouseEvent (component, position, position);
}
} // namespace edtest
