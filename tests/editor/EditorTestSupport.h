#pragma once

// A minimal product editor over the rider's processor (the base's members at the rider layout's
// places, plus one knob), and a fixture with temporary folders and a fresh settings file.

#include "PresetTestProduct.h"

#include <editor/QeloAudioProcessorEditor.h>
#include <editor/ResizableEditor.h>
#include <rider/OmbrelAudioProcessor.h>
#include <ui/SpriteKnob.h>

#include <gtest/gtest.h>

#include <vector>

namespace edtest
{
class RiderTestEditor : public QeloAudioProcessorEditor
{
public:
    explicit RiderTestEditor (QeloAudioProcessor& p);

    void setupComponents() override;
    void setupGraphics() override;
    void layoutComponents() override {}
    void setPoweredOff (bool isOff) override { poweredOffCalls.push_back (isOff); }

    SpriteKnob speedKnob;
    std::vector<bool> poweredOffCalls;
};

using Wrapper = ResizableEditor<RiderTestEditor>;

/** Temporary application-data folders and a settings file made afresh in them. */
class EditorFixture : public testing::Test
{
protected:
    EditorFixture();
    ~EditorFixture() override;

    /** A rider processor, initialised. */
    std::unique_ptr<OmbrelAudioProcessor> makeProcessor();

    /** A wrapper made and set up as a product's createEditor does it. */
    std::unique_ptr<Wrapper> openEditor (OmbrelAudioProcessor& p);

    SettingsFile& settings() { return *SettingsFile::getInstance(); }
    PresetManager& presets() { return processor->getPresetManager(); }

    /** Writes a user preset file with "targetLevel" at the level in decibels. */
    juce::File writeUserPreset (const juce::String& name, float targetDecibels = -20.0f);
    juce::File writeFactoryPreset (const juce::String& folder, const juce::String& name);

    qelo::test::TemporaryKnownFolders folders;
    std::unique_ptr<OmbrelAudioProcessor> processor;
};

/** The alert windows open now, top-most first. */
std::vector<juce::AlertWindow*> openAlerts();

/** Title, message and button texts of an alert. */
struct AlertContent
{
    juce::String title, message;
    juce::StringArray buttons;
    juce::MessageBoxIconType icon = juce::MessageBoxIconType::NoIcon;
};
AlertContent contentOf (juce::AlertWindow& alert);

/** Pumps until an alert is open and returns its content, closing every alert; an empty title
    when none came. */
AlertContent takeAlert();

/** Closes every alert without reading it. */
void closeAlerts();

/** A press on a component as the framework would deliver it (the X tests send real ones). */
juce::MouseEvent mouseEventOn (juce::Component& component, juce::Point<float> position);
} // namespace edtest
