#pragma once

#include "TestHelpers.h"

#include <presets/PresetManager.h>
#include <processor/KnownFolders.h>
#include <processor/QeloAudioProcessor.h>
#include <tqfx/Gain.h>

#include <map>

namespace qelo::test
{
/** A product with one parameter of each kind: "level" drives a gain node; "freq" (skewed),
    "amount", "mode" (choice) and "drive" (switch) only sit in the state. */
class PresetTestProduct : public QeloAudioProcessor
{
public:
    const juce::String getName() const override { return "Preset Test"; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }

    void createParameters (juce::AudioProcessorValueTreeState::ParameterLayout& layout) override;
    void buildGraph() override;
    void parameterValueChanged (int index, float value) override;

    /** The parameter of an id (host parameter, never null in the tests). */
    juce::RangedAudioParameter& param (const juce::String& id) { return *parameters->getParameter (id); }

    /** Every host parameter's normalised value, in list order. */
    std::vector<float> values() const;

    tqfx::Gain* gainNode = nullptr;
};

/** Both application-data folders pointed at a fresh temporary folder for the fixture's life. */
struct TemporaryKnownFolders
{
    TemporaryKnownFolders();

    juce::File userPresetFolder() const;
    juce::File factoryFolder() const;

    TemporaryDirectory root;
    juce::File user, common;
    KnownFolders::ScopedOverride redirect;
};

/** Writes a preset document by hand: root "Qelo" and one "PARAM" per entry (plain values). */
void writePresetFile (const juce::File& file, const std::map<juce::String, float>& plainValues);

/** Runs the function with the standard output captured and returns what it wrote; an
    exception ends the capture and goes on. */
std::string captureStdout (const std::function<void()>& fn);

/** Runs the function with the standard output swallowed. */
inline void quietly (const std::function<void()>& fn) { captureStdout (fn); }

/** Records every notice of a preset manager as a line of text. */
struct NoticeRecorder : public PresetChangeListener
{
    void presetChanged (PresetInfo info) override { events.add ("preset " + info.name); }
    void presetModifiedChanged (bool m) override { events.add (m ? "modified" : "unmodified"); }
    void presetListChanged() override { events.add ("list"); }

    juce::StringArray events;
};

/** A processor with its preset manager over temporary folders. */
struct PresetFixtureBase
{
    explicit PresetFixtureBase (bool initialiseNow = true);

    PresetManager& presets() { return processor->getPresetManager(); }
    void makeProcessor();

    TemporaryKnownFolders folders;
    std::unique_ptr<PresetTestProduct> processor;
};
} // namespace qelo::test
