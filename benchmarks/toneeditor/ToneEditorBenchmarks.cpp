// The message-thread cost of an open tone editor: the plug-in's own editor in a window on the X
// server while speech-like audio (phrases at different levels over a low noise bed) plays through
// the processor on an audio thread in real time. Each iteration runs the message loop for one
// second and measures the CPU time of the message thread (timers, meters, the spectrum at its
// 16 ms poll, the curve, the glow and every paint through the window), as a percentage of one
// core, at display scale 1 and 2, with the knobs still and with host automation moving the curve
// and the glow ten times a second.
//
// Also timed: the same second with every window hidden (the processor's own timers and the
// message loop), for the share that the open editor adds.
//
// Its limit, timed interleaved: a window of the same size that polls the same analyser and meters
// on the same 16 ms ticks and repaints the same areas (where the spectrum line was and is, and the
// meters; with automation also the curve's and the glow's areas on each change) from a
// ready-made picture of the editor, the least a display of this content can do.
// Goal: the editor under 10 % of one core at scale 2.
//
// Needs an X display with room for 840 x 1250 pixels, for example:
//     xvfb-run -a -s "-screen 0 1920x1400x24" build/benchmarks/toneeditor/tone_editor_benchmarks

#include <editor/ResizableEditor.h>
#include <processor/SettingsFile.h>
#include <tone/QeloToneAudioProcessor.h>
#include <tone/editor/QeloToneAudioProcessorEditor.h>
#include <tqfx/FFTDisplay.h>
#include <tqfx/VolumeMeter.h>

#include <CpuClock.h>
#include <SpeechLikeSignal.h>
#include <benchmark/benchmark.h>

#include <X11/Xlib.h>

#include <atomic>
#include <ctime>
#include <memory>

namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 480; // 10 ms

/** Plays the processor in real time, one 10 ms block every 10 ms, as a host's audio thread; when
    automating, it also moves "Tone Mid" and "Air Amount" every 100 ms, as host automation does. */
class AudioThread : public juce::Thread
{
public:
    AudioThread (QeloToneAudioProcessor& p, bool automate)
        : juce::Thread ("audio")
        , processor (p)
        , automating (automate)
    {
    }

    void run() override
    {
        SpeechLikeBlocks speech (rate, blockSize);
        juce::MidiBuffer midi;
        auto next = juce::Time::getMillisecondCounterHiRes();

        for (int block = 0; ! threadShouldExit(); ++block)
        {
            if (automating && block % 10 == 0)
            {
                const auto phase = (float) block * 0.01f;
                processor.toneMid->setValueNotifyingHost (0.5f + 0.4f * std::sin (phase));
                processor.toneExciterGain->setValueNotifyingHost (0.5f + 0.4f * std::cos (phase));
            }

            processor.processBlock (speech.next(), midi);
            next += 1000.0 * blockSize / rate;
            const auto wait = next - juce::Time::getMillisecondCounterHiRes();
            if (wait > 0.0)
                juce::Thread::sleep ((int) wait);
        }
    }

private:
    QeloToneAudioProcessor& processor;
    const bool automating;
};

/** The limit: the editor's picture, with the areas the live content covers repainted from it
    whenever that content changes: where the old and the new spectrum line lie, and the meters. */
class PictureWindow : public juce::Component,
                      private juce::Timer,
                      private juce::ChangeListener
{
public:
    PictureWindow (QeloToneAudioProcessorEditor& editor, QeloToneAudioProcessor& p, float scale)
        : processor (p)
        , picture (editor.createComponentSnapshot (editor.getLocalBounds(), true, scale))
        , spectrumArea (editor.eqFFTDisplayComponent.getBounds())
        , curveArea (editor.eqCurveView.getBounds().getUnion (editor.eqSlider[1].getBounds()))
        , glowArea (editor.airGlow.getBounds().getUnion (editor.airSlider.getBounds()))
    {
        for (auto* meter : { &editor.inputMeter[0], &editor.inputMeter[1], &editor.outputMeter[0], &editor.outputMeter[1] })
            meterAreas.add (meter->getBounds());
        setSize (editor.getWidth(), editor.getHeight());
        processor.eqChangeBroadcaster.addChangeListener (this);
    }

    ~PictureWindow() override { processor.eqChangeBroadcaster.removeChangeListener (this); }

    void paint (juce::Graphics& g) override
    {
        // Only the part under the clip, pixel for pixel.
        const auto area = g.getClipBounds().getIntersection (getLocalBounds());
        const auto k = picture.getWidth() / getWidth();
        g.drawImage (picture.getClippedImage (area * k), area.toFloat());
    }

    void visibilityChanged() override
    {
        if (isVisible())
            startTimer (16);
        else
            stopTimer();
    }

private:
    void changeListenerCallback (juce::ChangeBroadcaster*) override
    {
        if (isVisible())
            repaint (curveArea);
    }

    void timerCallback() override
    {
        if (const auto air = processor.toneExciterGain->get(); air != lastAir)
        {
            lastAir = air;
            repaint (glowArea);
        }

        auto* analyser = processor.eqFFTDisplay;
        const auto frame = analyser->getFrameCounter();
        if (frame != lastFrame)
        {
            lastFrame = frame;
            const auto line = FFTDisplayComponent::createSpectrumPath (analyser->getSpectrumPoints(), analyser->curveFactorX->get(), analyser->curveFactorY->get());
            const auto area = FFTDisplayComponent::areaOf (line, spectrumArea.getWidth(), spectrumArea.getHeight());
            repaint (area.getUnion (lineArea) + spectrumArea.getPosition());
            lineArea = area;
        }

        tqfx::VolumeMeter* const meters[] = { processor.inputMeterNode, processor.inputMeterNode, processor.outputMeterNode, processor.outputMeterNode };
        for (int i = 0; i < 4; ++i)
        {
            const auto level = meters[i]->getNormalisedLevel (i % 2);
            if (level != levels[i])
            {
                levels[i] = level;
                repaint (meterAreas[i]);
            }
        }
    }

    QeloToneAudioProcessor& processor;
    juce::Image picture;
    juce::Rectangle<int> spectrumArea, curveArea, glowArea;
    juce::Rectangle<int> lineArea;
    float lastAir = -1.0f;
    juce::Array<juce::Rectangle<int>> meterAreas;
    juce::uint64 lastFrame = ~(juce::uint64) 0;
    float levels[4] = { -1.0f, -1.0f, -1.0f, -1.0f };
};

/** Without a window manager (a bare Xvfb) the window-manager atoms that JUCE only looks up do not
    exist, and its first window fails with a BadAtom error: create them and keep them while the
    benchmark runs. False when there is no X display. */
bool prepareXDisplay()
{
    static Display* display = []
    {
        auto* d = XOpenDisplay (nullptr);
        if (d != nullptr)
        {
            for (const char* name : { "WM_PROTOCOLS", "WM_TAKE_FOCUS", "WM_DELETE_WINDOW", "_NET_WM_PING", "WM_CHANGE_STATE", "WM_STATE" })
                XInternAtom (d, name, False);
            XSync (d, False);
        }
        return d;
    }();
    return display != nullptr;
}

/** Message-thread CPU seconds spent while the message loop runs for that long. */
double messageThreadCost (int milliseconds)
{
    const auto start = cpuSeconds (CLOCK_THREAD_CPUTIME_ID);
    juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
    return cpuSeconds (CLOCK_THREAD_CPUTIME_ID) - start;
}

void openEditorMessageThreadCost (benchmark::State& state)
{
    const auto scale = (float) state.range (0);
    // Before the desktop opens its own connection to the display.
    const auto hasDisplay = prepareXDisplay();
    auto& desktop = juce::Desktop::getInstance();
    if (! hasDisplay || desktop.getDisplays().getPrimaryDisplay() == nullptr)
    {
        state.SkipWithError ("needs an X display (run under xvfb-run)");
        return;
    }

    if (auto* settings = SettingsFile::getInstance())
        settings->removeValue ("uiScale");

    QeloToneAudioProcessor processor;
    processor.initialise();
    processor.prepareToPlay (rate, blockSize);
    // Some tone to draw: every band moved, both filters in, some air.
    for (auto [p, v] : { std::pair<juce::AudioParameterFloat*, float> { processor.toneLow, 0.4f }, { processor.toneMid, -0.3f }, { processor.toneHigh, 0.6f }, { processor.toneHPF, 0.1f }, { processor.toneLPF, 0.9f }, { processor.toneExciterGain, 0.5f } })
        p->setValueNotifyingHost (p->convertTo0to1 (v));

    desktop.setGlobalScaleFactor (scale);
    std::unique_ptr<juce::AudioProcessorEditor> wrapper (processor.createEditor());
    auto& editor = *dynamic_cast<ResizableEditor<QeloToneAudioProcessorEditor>&> (*wrapper).content;
    wrapper->setTopLeftPosition (0, 0);
    wrapper->addToDesktop (0);
    wrapper->setVisible (true);

    AudioThread audio (processor, state.range (1) != 0);
    audio.startThread (juce::Thread::Priority::highest);
    messageThreadCost (500); // the editor opens and draws once

    PictureWindow limit (editor, processor, scale);
    limit.setTopLeftPosition (0, 0);
    limit.addToDesktop (0);

    double editorSeconds = 0.0, limitSeconds = 0.0, closedSeconds = 0.0;
    for (auto _ : state)
    {
        limit.setVisible (false);
        wrapper->setVisible (true);
        const auto e = messageThreadCost (1000);

        wrapper->setVisible (false);
        limit.setVisible (true);
        limitSeconds += messageThreadCost (1000);

        limit.setVisible (false);
        closedSeconds += messageThreadCost (1000);

        editorSeconds += e;
        state.SetIterationTime (e);
    }

    audio.stopThread (1000);
    wrapper.reset();
    desktop.setGlobalScaleFactor (1.0f);

    const auto n = (double) state.iterations();
    state.counters["editor_percent_of_core"] = 100.0 * editorSeconds / n;
    state.counters["limit_percent_of_core"] = 100.0 * limitSeconds / n;
    state.counters["ratio"] = editorSeconds / juce::jmax (limitSeconds, 1.0e-9);
    state.counters["no_window_percent_of_core"] = 100.0 * closedSeconds / n;
    state.counters["goal_percent"] = 10.0;
}
} // namespace

// Arguments: display scale; host automation of two knobs (0 or 1).
BENCHMARK (openEditorMessageThreadCost)->ArgsProduct ({ { 1, 2 }, { 0, 1 } })->UseManualTime()->Iterations (5)->Unit (benchmark::kMillisecond);
