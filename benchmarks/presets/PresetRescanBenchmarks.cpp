// Message-thread cost of a preset rescan. With 500 preset files in the two folders (250 user
// presets and 250 factory presets in five groups): the periodic rescan with nothing changed (the
// common case), a rename and a first scan of every file (the dearer ones). With 10,000 user
// presets: the timer's tick with nothing changed, against the folder listing every tick made
// before a rescan kept its listings (JUCE's findChildFiles), and a tick right after a change.
// The folders of the unchanged cases have settled: their last change lies beyond the time in
// which a rescan lists a folder again after its last change, as in a folder nobody touched for a
// few seconds.

#include <presets/PresetManager.h>
#include <processor/FileProbe.h>
#include <processor/KnownFolders.h>
#include <processor/ProductInfo.h>
#include <processor/QeloAudioProcessor.h>

#include <benchmark/benchmark.h>

#include <iostream>
#include <map>
#include <memory>
#include <sstream>
#include <thread>
#include <tuple>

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

/** Preset files below a temporary root: user presets, and factory groups of the same number of
    presets each. */
struct PresetFolders
{
    PresetFolders (int userPresets, int groups, int presetsPerGroup)
        : root (juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("qelo-rescan-bench", ""))
        , factoryFolder (root.getChildFile ("common/Velmar Audio").getChildFile (getProductInfo().presetFolder))
    {
        const juce::String content = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<Qelo>\r\n  <PARAM id=\"p0\" value=\"0.5\"/>\r\n</Qelo>\r\n";

        userFolder = root.getChildFile ("user/Velmar Audio").getChildFile (getProductInfo().presetFolder).getChildFile ("User Presets");
        userFolder.createDirectory();
        for (int i = 0; i < userPresets; ++i)
            userFolder.getChildFile ("My Vocal Preset " + juce::String (i) + ".Qelopr").replaceWithText (content);

        for (int g = 0; g < groups; ++g)
        {
            const auto group = factoryFolder.getChildFile ("Factory Group " + juce::String (g));
            group.createDirectory();
            for (int i = 0; i < presetsPerGroup; ++i)
                group.getChildFile ("Factory Preset " + juce::String (i) + ".Qelopr").replaceWithText (content);
        }
    }

    ~PresetFolders() { root.deleteRecursively(); }

    /** Waits until the last change of every folder lies beyond the settle time. */
    void settle() const
    {
        juce::int64 last = 0;
        auto folders = factoryFolder.findChildFiles (juce::File::findDirectories, false, "*");
        folders.add (factoryFolder);
        folders.add (userFolder);
        for (const auto& f : folders)
        {
            const auto status = FileProbe::statusOf (f);
            last = juce::jmax (last, status.modifiedNs, status.changedNs);
        }

        while (PresetFolderCache::now() <= last + PresetFolderCache::settleTimeNs)
            std::this_thread::sleep_for (std::chrono::milliseconds (100));
    }

    juce::File root, userFolder, factoryFolder;
};

/** Both application-data folders in a fixture's root while it exists. */
struct Redirect : KnownFolders::ScopedOverride
{
    explicit Redirect (const PresetFolders& folders)
        : KnownFolders::ScopedOverride (folders.root.getChildFile ("user"), folders.root.getChildFile ("common"))
    {
    }
};

/** Made once per process and settled, for the benchmarks that change nothing. */
PresetFolders& settledFolders (int userPresets, int groups, int presetsPerGroup)
{
    static std::map<std::tuple<int, int, int>, std::unique_ptr<PresetFolders>> made;
    auto& folders = made[{ userPresets, groups, presetsPerGroup }];
    if (folders == nullptr)
    {
        folders = std::make_unique<PresetFolders> (userPresets, groups, presetsPerGroup);
        folders->settle();
    }
    return *folders;
}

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
    const auto& folders = settledFolders (250, 5, 50);
    const Redirect redirect (folders);
    SilentOutput silent;
    BenchProduct processor;
    processor.initialise();
    auto& presets = processor.getPresetManager();
    if (presets.getPresets().size() != 501)
        state.SkipWithError ("not every preset was listed");

    for (auto _ : state)
        presets.rescanPresets();
}

void timerTickUnchanged (benchmark::State& state)
{
    const auto count = (int) state.range (0);
    const auto& folders = settledFolders (count, 0, 0);
    const Redirect redirect (folders);
    SilentOutput silent;
    BenchProduct processor;
    processor.initialise();
    auto& presets = processor.getPresetManager();
    if (presets.getPresets().size() != count + 1)
        state.SkipWithError ("not every preset was listed");

    for (auto _ : state)
        presets.timerCallback();
}

void juceFolderListing (benchmark::State& state)
{
    // What every tick listed before: each file's status, name and extension.
    const auto count = (int) state.range (0);
    const auto& folders = settledFolders (count, 0, 0);

    for (auto _ : state)
    {
        int found = 0;
        for (const auto& file : folders.userFolder.findChildFiles (juce::File::findFiles, false, "*"))
            found += file.getFileName().endsWithIgnoreCase (PresetManager::fileExtension) ? 1 : 0;
        benchmark::DoNotOptimize (found);
    }
}

void timerTickAfterAChange (benchmark::State& state)
{
    // A file that is no preset comes and goes: the folder is listed again and nothing is found.
    static PresetFolders folders ((int) state.range (0), 0, 0);
    const Redirect redirect (folders);
    SilentOutput silent;
    BenchProduct processor;
    processor.initialise();
    auto& presets = processor.getPresetManager();
    const auto notes = folders.userFolder.getChildFile ("notes.txt");

    for (auto _ : state)
    {
        state.PauseTiming();
        if (notes.existsAsFile())
            notes.deleteFile();
        else
            notes.create();
        state.ResumeTiming();

        presets.timerCallback();
    }
}

void rescanAfterARename (benchmark::State& state)
{
    PresetFolders folders (250, 5, 50);
    const Redirect redirect (folders);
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
    PresetFolders folders (250, 5, 50);
    const Redirect redirect (folders);
    SilentOutput silent;
    BenchProduct processor;
    processor.initialise();
    auto& presets = processor.getPresetManager();

    const auto aside = folders.root.getChildFile ("aside");
    const auto& factory = folders.factoryFolder;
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
BENCHMARK (timerTickUnchanged)->ArgName ("presets")->Arg (10000)->Unit (benchmark::kMicrosecond);
BENCHMARK (juceFolderListing)->ArgName ("presets")->Arg (10000)->Unit (benchmark::kMicrosecond);
BENCHMARK (timerTickAfterAChange)->ArgName ("presets")->Arg (10000)->Unit (benchmark::kMicrosecond);
