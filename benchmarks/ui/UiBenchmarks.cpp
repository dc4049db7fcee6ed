// The editor kit's costs on the message thread, each timed interleaved with its limit (the same
// work written the fast way) and reported with the ratio kit / limit:
// - decoding and cutting every sprite of the tone product, cold (a fresh registry) against bare
//   PNG decoding of the same files; and the warm lookup against reading ready sheet pointers;
// - painting one knob, one meter frame and one tooltip fade step at scale 1 and 2 against drawing
//   the already chosen frame (or image) straight into the target.
// Knob and meter follow a speech-like level track: phrases at different levels over a low noise
// bed, at the editors' 60 frames per second.

#include <processor/EmbeddedResources.h>
#include <tqfx/VolumeMeter.h>
#include <ui/GraphicsResource.h>
#include <ui/SpriteKnob.h>
#include <ui/SpriteVolumeMeter.h>
#include <ui/Tooltip.h>

#include <ToneSpriteTable.h>
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <vector>

const SpriteTableEntry* getSpriteTable()
{
    return ToneSpriteTable::entries;
}

namespace
{
using Clock = std::chrono::steady_clock;

double secondsOf (const std::function<void()>& work)
{
    const auto start = Clock::now();
    work();
    return std::chrono::duration<double> (Clock::now() - start).count();
}

/** Runs kit and limit alternately each iteration; the kit's time is the benchmark's time. */
void interleave (benchmark::State& state, const std::function<void()>& kit, const std::function<void()>& limit,
                 double units, const char* unitName)
{
    double kitSeconds = 0.0, limitSeconds = 0.0;

    for (auto _ : state)
    {
        const auto k = secondsOf (kit);
        limitSeconds += secondsOf (limit);
        kitSeconds += k;
        state.SetIterationTime (k);
    }

    const auto n = (double) state.iterations() * units;
    state.counters[juce::String ("kit_" + juce::String (unitName)).toStdString()] = kitSeconds / n * 1.0e9;
    state.counters[juce::String ("limit_" + juce::String (unitName)).toStdString()] = limitSeconds / n * 1.0e9;
    state.counters["ratio"] = kitSeconds / juce::jmax (limitSeconds, 1.0e-12);
}

/** Display levels (0 to 1 on a -60 to 0 dB scale) of speech-like input at 60 frames per second:
    phrases of syllables at different levels, gaps at a low noise bed. */
const std::vector<float>& speechLikeLevels()
{
    static const std::vector<float> levels = []
    {
        std::vector<float> v;
        juce::Random random (7);
        const float phraseLevels[] = { -12.0f, -24.0f, -6.0f, -18.0f, -30.0f, -9.0f };

        for (auto phraseDb : phraseLevels)
        {
            for (int frame = 0; frame < 120; ++frame) // a two-second phrase, syllables of ~200 ms
            {
                const auto syllable = 0.5f + 0.5f * std::sin ((float) frame * 0.52f);
                const auto db = phraseDb - 20.0f * (1.0f - syllable) + random.nextFloat() * 2.0f;
                v.push_back (juce::jlimit (0.0f, 1.0f, (db + 60.0f) / 60.0f));
            }
            for (int frame = 0; frame < 30; ++frame) // a gap: the noise bed near -56 dB
                v.push_back ((4.0f + random.nextFloat()) / 60.0f);
        }
        return v;
    }();
    return levels;
}

struct Target
{
    explicit Target (juce::Rectangle<int> bounds, float scale)
        : image (juce::Image::ARGB, juce::roundToInt ((float) bounds.getWidth() * scale), juce::roundToInt ((float) bounds.getHeight() * scale), true)
        , scaled (image)
        , plain (image)
    {
        scaled.addTransform (juce::AffineTransform::scale (scale));
    }

    juce::Image image;
    juce::Graphics scaled, plain;
};

//==============================================================================
void decodeEverySpriteCold (benchmark::State& state)
{
    const auto variant = (int) state.range (0);
    const auto sources = GraphicsResource::Sources::embedded();
    // The same files by their resource names ("trim-meter@2x.png" is trimmeter2x_png).
    std::vector<juce::String> resourceNames;
    for (auto* e = ToneSpriteTable::entries; e->name != nullptr; ++e)
        resourceNames.push_back (juce::String (e->name).removeCharacters ("-") + (variant == 1 ? "2x_png" : "_png"));

    interleave (
        state,
        [&]
        {
            GraphicsResource registry (sources);
            for (auto* e = ToneSpriteTable::entries; e->name != nullptr; ++e)
                benchmark::DoNotOptimize (registry.getSpriteSheet (e->name, variant).getFrame (0, 0).getWidth());
        },
        [&]
        {
            for (const auto& name : resourceNames)
            {
                int size = 0;
                const auto* data = BinaryData::getNamedResource (name.toRawUTF8(), size);
                benchmark::DoNotOptimize (juce::ImageFileFormat::loadFrom (data, (size_t) size).getWidth());
            }
        },
        (double) ToneSpriteTable::numSprites, "ns_per_sprite");
}

void spriteSheetWarm (benchmark::State& state)
{
    const auto variant = (int) state.range (0);
    auto* registry = GraphicsResource::getInstance();
    std::vector<juce::String> names;
    std::vector<SpriteSheet*> sheets;

    for (auto* e = ToneSpriteTable::entries; e->name != nullptr; ++e)
    {
        names.emplace_back (e->name);
        sheets.push_back (&registry->getSpriteSheet (e->name, variant));
    }

    interleave (
        state,
        [&]
        {
            for (const auto& name : names)
                benchmark::DoNotOptimize (registry->getSpriteSheet (name, variant).getFrameWidth());
        },
        [&]
        {
            for (auto* sheet : sheets)
                benchmark::DoNotOptimize (sheet->getFrameWidth());
        },
        (double) names.size(), "ns_per_sprite");
}

//==============================================================================
void knobPaint (benchmark::State& state)
{
    const auto scale = (float) state.range (0);
    const auto& levels = speechLikeLevels();
    SpriteKnob knob;
    knob.setSprite ("trim");
    Target target (knob.getLocalBounds(), scale);
    auto& sheet = GraphicsResource::getInstance()->getSpriteSheet ("trim", scale >= 1.5f ? 1 : 0);
    size_t step = 0;

    interleave (
        state,
        [&]
        {
            knob.setValue (levels[step % levels.size()], juce::dontSendNotification);
            knob.refresh();
            knob.paint (target.scaled);
        },
        [&]
        {
            const auto row = juce::roundToInt (levels[step % levels.size()] * 127.0f);
            target.plain.drawImageAt (sheet.getFrame (0, row), 0, 0);
            ++step;
        },
        1.0, "ns_per_paint");
}

void meterPaint (benchmark::State& state)
{
    const auto scale = (float) state.range (0);
    const auto& levels = speechLikeLevels();
    tqfx::VolumeMeter node;
    SpriteVolumeMeter meter;
    meter.setSprite ("trim-meter");
    meter.setSource (&node, 0);
    meter.stopTimer();
    Target target (meter.getLocalBounds(), scale);
    auto& sheet = GraphicsResource::getInstance()->getSpriteSheet ("trim-meter", scale >= 1.5f ? 1 : 0);
    size_t step = 0;

    interleave (
        state,
        [&]
        {
            meter.setLevel (levels[step % levels.size()]);
            meter.paint (target.scaled);
        },
        [&]
        {
            const auto row = juce::roundToInt (levels[step % levels.size()] * 127.0f);
            target.plain.drawImageAt (sheet.getFrame (0, row), 0, 0);
            ++step;
        },
        1.0, "ns_per_paint");
}

void tooltipFadeStep (benchmark::State& state)
{
    const auto scale = (float) state.range (0);
    Tooltip tooltip;
    tooltip.setImage ("tooltip-air");
    tooltip.setVisible (true);
    Target target (tooltip.getLocalBounds(), scale);
    const auto& image = GraphicsResource::getInstance()->getImage ("tooltip-air", scale >= 1.5f ? 1 : 0);
    int step = 0;

    // One frame of a 200 ms fade at 60 frames per second: alpha in twelve steps.
    const auto alphaOf = [] (int s)
    { return (float) (s % 12 + 1) / 12.0f; };

    interleave (
        state,
        [&]
        {
            target.image.clear (target.image.getBounds());
            tooltip.setAlpha (alphaOf (step));
            tooltip.paintEntireComponent (target.scaled, false);
        },
        [&]
        {
            target.image.clear (target.image.getBounds());
            target.plain.setOpacity (alphaOf (step));
            target.plain.drawImageAt (image, 0, 0);
            ++step;
        },
        1.0, "ns_per_paint");
}
} // namespace

BENCHMARK (decodeEverySpriteCold)->Arg (0)->Arg (1)->UseManualTime()->Unit (benchmark::kMillisecond)->Iterations (3);
BENCHMARK (spriteSheetWarm)->Arg (0)->Arg (1)->UseManualTime();
BENCHMARK (knobPaint)->Arg (1)->Arg (2)->UseManualTime();
BENCHMARK (meterPaint)->Arg (1)->Arg (2)->UseManualTime();
BENCHMARK (tooltipFadeStep)->Arg (1)->Arg (2)->UseManualTime();
