// Message-thread cost of a preset rescan with 500 preset files in the two folders: 250 user
// presets and 250 factory presets in five groups. The periodic rescan with nothing changed is
// the common case; a rename and a first scan of every file are the dearer ones.

#include <presets/PresetManager.h>
#include <processor/KnownFolders.h>
#include <processor/ProductInfo.h>
#include <processor/QeloAudioProcessor.h>

#include <benchmark/benchmark.h>

#include <iostream>
#include <sstream>

namespace
{
class BenchProduct : public QeloAudioProcessor
{
public:
    const juce::String getName() const override { return "Rescan Bench"; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }

    void createParameters (juce::AudioProcessorValueTreeState::ParameterLayout& layout) override
    {
        for (int i = 0; i < 8; ++i)
            layout.add (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { "p" + juce::String (i), 1 }, "P" + juce::String (i), 0.0f, 1.0f, 0.5f));
    }

    void buildGraph() override
    {
        graph.connect (graph.audioInputNode->nodeID, graph.audioOutputNode->nodeID);
    }
};

/** 500 preset files below a temporary root that both application-data folders point at. */
struct PresetFolders
{
    PresetFolders()
        : root (juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("qelo-rescan-bench", ""))
        , redirect (root.getChildFile ("user"), root.getChildFile ("common"))
    {
        const juce::String content = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<Qelo>\r\n  <PARAM id=\"p0\" value=\"0.5\"/>\r\n</Qelo>\r\n";

        const juce::String product = getProductInfo().presetFolder;
        userFolder = root.getChildFile ("user/Velmar Audio").getChildFile (product).getChildFile ("User Presets");
        userFolder.createDirectory();
        for (int i = 0; i < 250; ++i)
            userFolder.getChildFile ("My Vocal Preset " + juce::String (i) + ".Qelopr").replaceWithText (content);

        for (int g = 0; g < 5; ++g)
        {
            const auto group = root.getChildFile ("common/Velmar Audio").getChildFile (product).getChildFile ("Factory Group " + juce::String (g));
            group.createDirectory();
            for (int i = 0; i < 50; ++i)
                group.getChildFile ("Factory Preset " + juce::String (i) + ".Qelopr").replaceWithText (content);
        }
    }

    ~PresetFolders() { root.deleteRecursively(); }

    juce::File root, userFolder;
    KnownFolders::ScopedOverride redirect;
};

/** Keeps the scan notices off the benchmark's output. */
struct SilentOutput
{
    SilentOutput()
        : previous (std::cout.rdbuf (sink.rdbuf()))
    {
    }
    ~SilentOutput() { std::cout.rdbuf (previous); }
    std::ostringstream sink;
    std::streambuf* previous;
};

void rescanUnchanged (benchmark::State& state)
{
    PresetFolders folders;
    SilentOutput silent;
    BenchProduct processor;
    processor.initialise();
    auto& presets = processor.getPresetManager();
    if (presets.getPresets().size() != 501)
        state.SkipWithError ("not every preset was listed");

    for (auto _ : state)
        presets.rescanPresets();
}

void rescanAfterARename (benchmark::State& state)
{
    PresetFolders folders;
    SilentOutput silent;
    BenchProduct processor;
    processor.initialise();
    auto& presets = processor.getPresetManager();

    const auto a = folders.userFolder.getChildFile ("My Vocal Preset 7.Qelopr");
    const auto b = folders.userFolder.getChildFile ("Renamed Preset.Qelopr");
    bool renamed = false;

    for (auto _ : state)
    {
        state.PauseTiming();
        (renamed ? b : a).moveFileTo (renamed ? a : b);
        renamed = ! renamed;
        silent.sink.str ({});
        state.ResumeTiming();

        presets.rescanPresets();
    }
}

void firstScanOfEveryFile (benchmark::State& state)
{
    PresetFolders folders;
    SilentOutput silent;
    BenchProduct processor;
    processor.initialise();
    auto& presets = processor.getPresetManager();

    const auto aside = folders.root.getChildFile ("aside");
    const auto factory = folders.root.getChildFile ("common/Velmar Audio").getChildFile (getProductInfo().presetFolder);
    aside.createDirectory();

    for (auto _ : state)
    {
        // Drop every record, then put the files back: the timed scan meets 500 new files.
        state.PauseTiming();
        folders.userFolder.moveFileTo (aside.getChildFile ("user"));
        factory.moveFileTo (aside.getChildFile ("factory"));
        presets.rescanPresets(); // makes an empty user folder
        folders.userFolder.deleteFile();
        aside.getChildFile ("user").moveFileTo (folders.userFolder);
        aside.getChildFile ("factory").moveFileTo (factory);
        silent.sink.str ({});
        state.ResumeTiming();

        presets.rescanPresets();
    }

    if (presets.getPresets().size() != 501)
        state.SkipWithError ("not every preset was listed");
}
} // namespace

BENCHMARK (rescanUnchanged)->Unit (benchmark::kMillisecond);
BENCHMARK (rescanAfterARename)->Unit (benchmark::kMillisecond);
BENCHMARK (firstScanOfEveryFile)->Unit (benchmark::kMillisecond)->Iterations (50);
