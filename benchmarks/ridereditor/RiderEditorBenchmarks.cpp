// The rider editor on the message thread, on speech-like input (phrases of syllables at different
// levels over a low noise bed):
// - one repaint of the history display at 1x and 2x, incremental (one frame of new history, the
//   display's usual work) and full (after a resize, a scale change or a history reset), timed
//   interleaved with its limit: the same history drawn straight into the frame from the ring
//   (level area, outline and gain line with their fills, no masks), as a display without masks
//   would draw it every frame;
// - an open editor's message-thread load while the same input plays in real time on another
//   thread: the message thread's CPU time over wall time, against the goal of 10 % of one core.
//   It opens a real window, so it needs an X display: xvfb-run -s "-screen 0 1920x1080x24".

#include <editor/ResizableEditor.h>
#include <processor/KnownFolders.h>
#include <processor/SettingsFile.h>
#include <rider/OmbrelAudioProcessor.h>
#include <rider/Rider.h>
#include <rider/editor/OmbrelAudioProcessorEditor.h>
#include <rider/editor/RiderScale.h>
#include <ui/GraphicsResource.h>

#include <CpuClock.h>
#include <SpeechLikeSignal.h>
#include <benchmark/benchmark.h>

#include <dlfcn.h>

#include <atomic>
#include <chrono>
#include <ctime>
#include <functional>
#include <thread>

namespace
{
using Clock = std::chrono::steady_clock;
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 480;
constexpr int samplesPerFrame = 800; // 60 frames per second

/** Without a window manager (a bare Xvfb) the atoms JUCE only looks up do not exist, and setting
    its window's properties fails: create them once, over a connection of our own. */
bool createWindowManagerAtoms()
{
    using OpenDisplay = void* (*) (const char*);
    using InternAtom = unsigned long (*) (void*, const char*, int);
    using Sync = int (*) (void*, int);

    static const bool created = []
    {
        auto* xlib = dlopen ("libX11.so.6", RTLD_NOW);
        if (xlib == nullptr)
            return false;

        auto open = reinterpret_cast<OpenDisplay> (dlsym (xlib, "XOpenDisplay"));
        auto intern = reinterpret_cast<InternAtom> (dlsym (xlib, "XInternAtom"));
        auto sync = reinterpret_cast<Sync> (dlsym (xlib, "XSync"));
        auto* display = open != nullptr ? open (nullptr) : nullptr;
        if (display == nullptr || intern == nullptr || sync == nullptr)
            return false;

        for (const char* name : { "WM_PROTOCOLS", "WM_TAKE_FOCUS", "WM_DELETE_WINDOW", "_NET_WM_PING", "WM_CHANGE_STATE", "WM_STATE" })
            intern (display, name, 0);
        sync (display, 0);
        return true; // the connection stays open: the atoms live as long as it does
    }();
    return created;
}

/** A rider processor prepared at 48 kHz, fed the speech-like input block by block, with the
    settings file and preset folders in a temporary folder. */
struct Session
{
    Session()
        : folders (root.getChildFile ("user"), root.getChildFile ("common"))
    {
        // Before anything asks JUCE about the display, which looks the atoms up once.
        createWindowManagerAtoms();
        processor.initialise();
        processor.setRateAndBufferSizeDetails (sampleRate, blockSize);
        processor.prepareToPlay (sampleRate, blockSize);
    }

    ~Session()
    {
        processor.releaseResources();
        delete SettingsFile::getInstance();
        root.deleteRecursively();
    }

    void play (int samples)
    {
        const auto& source = speechLikeSignal (sampleRate);
        juce::MidiBuffer midi;

        while (samples > 0)
        {
            const auto n = juce::jmin (samples, blockSize, source.getNumSamples() - position);
            block.setSize (2, n, false, false, true);
            for (int ch = 0; ch < 2; ++ch)
                block.copyFrom (ch, 0, source, ch, position, n);
            processor.processBlock (block, midi);
            position = (position + n) % source.getNumSamples();
            samples -= n;
        }
    }

    juce::File root = juce::File::createTempFile ("qelo-rider-editor-bench");
    KnownFolders::ScopedOverride folders;
    OmbrelAudioProcessor processor;
    juce::AudioBuffer<float> block { 2, blockSize };
    int position = 0;
};

double secondsOf (const std::function<void()>& work)
{
    const auto start = Clock::now();
    work();
    return std::chrono::duration<double> (Clock::now() - start).count();
}

/** The limit: the background under the display, and the display's history drawn straight over it
    from the ring. */
void drawHistoryDirect (juce::Graphics& g, const juce::Image& background, OmbrelAudioProcessor& processor, int width, int height, double samplesPerLogicalPixel)
{
    g.drawImage (background, juce::Rectangle<float> (0.0f, 0.0f, (float) width, (float) height));

    auto& rider = *processor.rider;
    juce::int64 newest = 0;
    bool first = true;
    float lastX = (float) width;
    juce::Path level, gain;
    const auto centre = (float) (height / 2);

    rider.forEachHistoryEntry ([&] (const tqfx::Rider::HistoryEntry& e)
                               {
                                   if (first)
                                       newest = e.time;
                                   const auto x = (float) width - (float) ((double) (newest - e.time) / samplesPerLogicalPixel);
                                   const auto ly = RiderScale::zeroDecibelY - 6.0f * RiderScale::decibels (e.level);
                                   const auto gy = centre - 6.0f * RiderScale::decibels (e.gain);
                                   if (first)
                                   {
                                       level.startNewSubPath (x, ly);
                                       gain.startNewSubPath (x, gy);
                                       first = false;
                                   }
                                   else
                                   {
                                       level.lineTo (x, ly);
                                       gain.lineTo (x, gy);
                                   }
                                   lastX = x;
                                   return x >= -2.0f; });

    if (first)
        return;

    auto area = level;
    area.lineTo (lastX, (float) height);
    area.lineTo ((float) width, (float) height);
    area.closeSubPath();

    const juce::PathStrokeType thin (1.0f), thick (3.0f);
    g.setGradientFill (juce::ColourGradient (juce::Colour (0x471d92ff), 0.0f, 0.0f, juce::Colour (0x2b1a91ff), 0.0f, (float) height, false));
    g.fillPath (area);
    g.setColour (juce::Colour (0x4c43a0e3));
    g.strokePath (level, thin);

    juce::ColourGradient gainFill (juce::Colour (0xff41f4ff), (float) width, 0.0f, juce::Colour (0x00508bff), 0.0f, 0.0f, false);
    gainFill.addColour (0.5, juce::Colour (0xc0508bff));
    g.setGradientFill (gainFill);
    const auto targetY = RiderScale::zeroDecibelY - 6.0f * RiderScale::decibels (processor.targetLevel->get());
    gain.applyTransform (juce::AffineTransform::translation (0.0f, targetY - centre));
    g.strokePath (gain, thick);
}

//==============================================================================
void historyRepaint (benchmark::State& state)
{
    const auto scale = (float) state.range (0);
    const bool incremental = state.range (1) != 0;

    Session session;
    std::unique_ptr<juce::AudioProcessorEditor> editor (session.processor.createEditor());
    auto& display = dynamic_cast<ResizableEditor<OmbrelAudioProcessorEditor>&> (*editor).content->display;
    session.play ((int) (10.0 * sampleRate));

    juce::Image frame (juce::Image::ARGB, juce::roundToInt ((float) display.getWidth() * scale), juce::roundToInt ((float) display.getHeight() * scale), true);
    juce::Graphics g (frame);
    g.addTransform (juce::AffineTransform::scale (scale));
    display.paint (g);

    // The limit's background: the editor's, under the display, at this scale's resolution.
    const auto variant = scale >= 1.5f ? 1 : 0;
    const auto background = GraphicsResource::getInstance()->getImage ("background", variant).getClippedImage (display.getBounds() * (variant + 1)).convertedToFormat (juce::Image::RGB).createCopy();

    double displaySeconds = 0.0, limitSeconds = 0.0;

    for (auto _ : state)
    {
        session.play (samplesPerFrame);

        const auto d = secondsOf ([&]
                                  {
            if (incremental)
                display.buildHistoryPaths();
            else
                display.invalidateImages();
            display.paint (g); });

        limitSeconds += secondsOf ([&]
                                   { drawHistoryDirect (g, background, session.processor, display.getWidth(), display.getHeight(), display.getSamplesPerPixel() * scale); });
        displaySeconds += d;
        state.SetIterationTime (d);
    }

    const auto n = (double) state.iterations();
    state.counters["display_us"] = displaySeconds / n * 1.0e6;
    state.counters["limit_us"] = limitSeconds / n * 1.0e6;
    state.counters["ratio"] = displaySeconds / juce::jmax (limitSeconds, 1.0e-12);
    state.SetLabel (incremental ? "incremental" : "full");
}

//==============================================================================
/** Feeds the processor one block every 10 ms, as a host's audio thread does, until stopped. */
class AudioThread
{
public:
    explicit AudioThread (Session& s)
        : session (s)
        , thread ([this]
                  { run(); })
    {
    }

    ~AudioThread()
    {
        stop = true;
        thread.join();
    }

private:
    void run()
    {
        auto next = Clock::now();
        while (! stop)
        {
            session.play (blockSize);
            next += std::chrono::microseconds ((int) (1.0e6 * blockSize / sampleRate));
            std::this_thread::sleep_until (next);
        }
    }

    Session& session;
    std::atomic<bool> stop { false };
    std::thread thread;
};

/** The window a host gives the editor: opaque, the editor its only child. */
struct HostWindow : juce::Component
{
    explicit HostWindow (juce::Component& editor)
    {
        setOpaque (true);
        addAndMakeVisible (editor);
        setBounds (editor.getLocalBounds());
        addToDesktop (0);
        setVisible (true);
    }

    ~HostWindow() override { removeAllChildren(); }

    void paint (juce::Graphics& g) override { g.fillAll (juce::Colours::black); }
};

void openEditorLoad (benchmark::State& state)
{
    if (! createWindowManagerAtoms() || juce::Desktop::getInstance().getDisplays().displays.isEmpty())
    {
        state.SkipWithError ("needs an X display: run under xvfb-run -s \"-screen 0 1920x1080x24\"");
        return;
    }

    const auto percent = (int) state.range (0);
    Session session;
    SettingsFile::getInstance()->setValue ("uiScale", percent);
    SettingsFile::getInstance()->setValue ("FirstRun", juce::var());

    // In an opaque window of its size, as a host's plug-in window holds it.
    std::unique_ptr<juce::AudioProcessorEditor> editor (session.processor.createEditor());
    HostWindow window (*editor);
    AudioThread audio (session);

    // The first second decodes the sprites and fills the masks.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (1000);

    double fraction = 0.0;
    for (auto _ : state)
    {
        const auto cpu = cpuSeconds (CLOCK_THREAD_CPUTIME_ID);
        const auto wall = secondsOf ([]
                                     { juce::MessageManager::getInstance()->runDispatchLoopUntil (2000); });
        const auto used = cpuSeconds (CLOCK_THREAD_CPUTIME_ID) - cpu;
        fraction += used / wall;
        state.SetIterationTime (used);
    }

    const auto n = (double) state.iterations();
    state.counters["core_fraction"] = fraction / n;
    state.counters["goal"] = 0.10;
    state.counters["ratio"] = fraction / n / 0.10;
    state.SetLabel ((juce::String (editor->getWidth()) + " x " + juce::String (editor->getHeight()) + ", speech-like" + ", CPU seconds per 2 s").toStdString());
}
} // namespace

BENCHMARK (historyRepaint)->ArgsProduct ({ { 1, 2 }, { 1, 0 } })->ArgNames ({ "scale", "incremental" })->UseManualTime()->Unit (benchmark::kMicrosecond);
BENCHMARK (openEditorLoad)->ArgName ("uiScale")->Arg (100)->Arg (200)->UseManualTime()->Iterations (3)->Unit (benchmark::kMillisecond);
