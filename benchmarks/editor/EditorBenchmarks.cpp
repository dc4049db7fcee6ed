// Time from createEditor to the first painted frame at 100 and 150 percent, timed interleaved with
// its limit (the same pixels drawn the fast way: every sprite frame and image the editor shows,
// already decoded, drawn straight into the frame) and reported with the ratio editor / limit.
//
// - base: ResizableEditor around the editor base with the product's header layout, made and set
//   up as a product's createEditor does it;
// - product: the product processor's own createEditor, whatever editor it returns today.
// Both are warm: the sprite registry keeps what it decoded in the first iteration.

#include <editor/QeloAudioProcessorEditor.h>
#include <editor/ResizableEditor.h>
#include <processor/KnownFolders.h>
#include <processor/SettingsFile.h>
#include <ui/GraphicsResource.h>

#if QELO_BENCH_TONE
#include <ToneSpriteTable.h>
#include <tone/QeloToneAudioProcessor.h>
using ProductProcessor = QeloToneAudioProcessor;
// The sprite table of the product chosen by QELO_BENCH_TONE.
const SpriteTableEntry* getSpriteTable() { return ToneSpriteTable::entries; }
#else
#include <RiderSpriteTable.h>
#include <rider/OmbrelAudioProcessor.h>
using ProductProcessor = OmbrelAudioProcessor;
const SpriteTableEntry* getSpriteTable() { return RiderSpriteTable::entries; }
#endif

#include <benchmark/benchmark.h>

#include <chrono>
#include <functional>
#include <iostream>

namespace
{
using Clock = std::chrono::steady_clock;

// A sprite name and its top-left position in base coordinates, that is, at 100 percent.
struct Placement
{
    const char* sprite;
    int x, y;
};

#if QELO_BENCH_TONE
// Base editor size, which drawLimit scales; 150 percent of 790 by 434 gives a 1185 by 651 frame.
constexpr int baseWidth = 420, baseHeight = 625;
const juce::Rectangle<int> presetNameBounds { 170, 13, 101, 34 };
// Paired by index with the buttons array in setupGraphics, so both must list the same controls in
// the same order.
const Placement header[] = { { "plugin-logo", 1, 8 }, { "undo-button", 110, 13 }, { "redo-button", 133, 13 }, { "save-button", 275, 13 }, { "tooltip-button", 327, 13 }, { "bypass-button", 374, 13 } };
const Placement glare { "glare", 2, 61 };
#else
constexpr int baseWidth = 790, baseHeight = 434;
const juce::Rectangle<int> presetNameBounds { 258, 11, 163, 32 };
const Placement header[] = { { "plugin-logo", 15, 10 }, { "undo-button", 142, 11 }, { "redo-button", 174, 11 }, { "prev-preset-button", 420, 11 }, { "next-preset-button", 451, 11 }, { "save-button", 494, 11 }, { "tooltip-button", 662, 11 }, { "bypass-button", 706, 11 } };
const Placement glare { "glare", 14, 76 };
#endif

/** The editor base with the product's header layout. */
class HeaderEditor : public QeloAudioProcessorEditor
{
public:
    // The editor base at the fixed size of this layout.
    explicit HeaderEditor (QeloAudioProcessor& p)
        : QeloAudioProcessorEditor (p, baseWidth, baseHeight)
    {
    }

    // Nothing but the header graphics is set up or laid out.
    void setupComponents() override {}
    void layoutComponents() override {}

    void setupGraphics() override
    {
        backgroundImage.setImage ("background");
        addAndMakeVisible (backgroundImage);

        // Same order as header. The preset arrows exist only in the non-tone layout, matching its
        // two extra entries.
        SpriteButton* buttons[] = { &pluginLogoButton,
                                    &undoButton,
                                    &redoButton,
#if ! QELO_BENCH_TONE
                                    &presetPrevButton,
                                    &presetNextButton,
#endif
                                    &presetSaveButton,
                                    &tooltipToggleButton,
                                    &bypassButton };
        for (size_t i = 0; i < std::size (buttons); ++i)
        {
            buttons[i]->setSprite (header[i].sprite);
            buttons[i]->setTopLeftPosition (header[i].x, header[i].y);
            addAndMakeVisible (buttons[i]);
        }

        presetName.setBounds (presetNameBounds);
        addAndMakeVisible (presetName);
        glareImage.setImage (glare.sprite);
        glareImage.setTopLeftPosition (glare.x, glare.y);
        addAndMakeVisible (glareImage);

        // The three pop-ups cover the whole editor and are added without being made visible.
        for (PopUpModal* popUp : { static_cast<PopUpModal*> (presetBrowser.get()), static_cast<PopUpModal*> (deletePresetDialog.get()), static_cast<PopUpModal*> (savePresetDialog.get()) })
        {
            popUp->setBounds (getLocalBounds());
            addChildComponent (popUp);
        }
    }
};

/** The first frame as a host window would get it. */
juce::Image paintFirstFrame (juce::Component& editor)
{
    // An ARGB image of the editor's current size, cleared.
    juce::Image frame (juce::Image::ARGB, editor.getWidth(), editor.getHeight(), true);
    juce::Graphics g (frame);
    editor.paintEntireComponent (g, true);
    return frame;
}

/** The limit: the same sprite frames and images drawn straight into a new frame of the size. */
juce::Image drawLimit (float scale)
{
    auto& resources = *GraphicsResource::getInstance();
    // The base size times the scale, truncated to whole pixels.
    juce::Image frame (juce::Image::ARGB, (int) (baseWidth * scale), (int) (baseHeight * scale), true);
    juce::Graphics g (frame);
    // Image variant 1 at 150 percent and above, 0 below.
    const int variant = scale >= 1.5f ? 1 : 0;

    const auto draw = [&] (const juce::Image& image, juce::Rectangle<int> base)
    {
        // Each image is stretched into its base rectangle times the scale.
        g.drawImage (image, (base.toFloat() * scale), juce::RectanglePlacement::stretchToFit);
    };

    draw (resources.getImage ("background", variant), resources.getImageBounds ("background"));
    for (const auto& p : header)
        draw (resources.getSpriteSheet (p.sprite, variant).getFrame (0, 0), resources.getFrameBounds (p.sprite).withPosition (p.x, p.y));
    draw (resources.getImage (glare.sprite, variant), resources.getImageBounds (glare.sprite).withPosition (glare.x, glare.y));
    return frame;
}

// Wall time on the steady clock, not CPU time.
double secondsOf (const std::function<void()>& work)
{
    const auto start = Clock::now();
    work();
    return std::chrono::duration<double> (Clock::now() - start).count();
}

struct Session
{
    // Members are built in declaration order. The folder override, made from root's children, is
    // therefore in place before the processor exists and before initialise runs.
    Session()
        : folders (root.getChildFile ("user"), root.getChildFile ("common"))
    {
        processor.initialise();
    }

    // Deletes the settings singleton, so the next session starts with a new one, then removes the
    // temporary folder. The members, the processor among them, are destroyed only after this body.
    ~Session()
    {
        delete SettingsFile::getInstance();
        root.deleteRecursively();
    }

    juce::File root = juce::File::createTempFile ("qelo-editor-bench");
    KnownFolders::ScopedOverride folders;
    ProductProcessor processor;
};

void run (benchmark::State& state, bool product)
{
    const int percent = (int) state.range (0);
    Session session;
    // uiScale takes the percent, 100 or 150.
    SettingsFile::getInstance()->setValue ("uiScale", percent);
    SettingsFile::getInstance()->setValue ("FirstRun", juce::var());

    const float scale = (float) percent / 100.0f;

    double editorSeconds = 0.0, limitSeconds = 0.0;
    juce::String editorType;

    for (auto _ : state)
    {
        std::unique_ptr<juce::AudioProcessorEditor> editor;
        // The timed span covers both making the editor and painting its first frame.
        const auto e = secondsOf ([&]
                                  {
            if (product)
            {
                editor.reset (session.processor.createEditor());
            }
            else
            {
                // The base wrapper at scale 1.0, with its content initialised as a product's
                // createEditor does.
                auto wrapper = std::make_unique<ResizableEditor<HeaderEditor>> (session.processor, 1.0f);
                wrapper->content->initialise();
                editor = std::move (wrapper);
            }
            benchmark::DoNotOptimize (paintFirstFrame (*editor)); });

        // The limit runs in the same iteration, right after the editor, so both see the same warm
        // state.
        limitSeconds += secondsOf ([&]
                                   { benchmark::DoNotOptimize (drawLimit (scale)); });
        editorSeconds += e;
        // With manual time, only the editor's span counts as iteration time; the limit goes only
        // into the counters.
        state.SetIterationTime (e);
        // Taken before reset, from the dynamic type of whichever editor was made.
        editorType = typeid (*editor).name();
        editor.reset();
    }

    const auto n = (double) state.iterations();
    state.counters["editor_us"] = editorSeconds / n * 1.0e6;
    state.counters["limit_us"] = limitSeconds / n * 1.0e6;
    // The floor keeps the ratio finite if the limit measures zero.
    state.counters["ratio"] = editorSeconds / juce::jmax (limitSeconds, 1.0e-12);
    state.SetLabel (product ? editorType.toStdString() : "base editor, header layout");
}

void BM_BaseEditorToFirstFrame (benchmark::State& state) { run (state, false); }
void BM_ProductCreateEditorToFirstFrame (benchmark::State& state) { run (state, true); }
} // namespace

// Manual time reported in milliseconds, at 100 and 150 percent.
BENCHMARK (BM_BaseEditorToFirstFrame)->Arg (100)->Arg (150)->UseManualTime()->Unit (benchmark::kMillisecond);
BENCHMARK (BM_ProductCreateEditorToFirstFrame)->Arg (100)->Arg (150)->UseManualTime()->Unit (benchmark::kMillisecond);
