#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_gui_basics/juce_gui_basics.h>

namespace qelo::test
{
/** Counts a component's repaint requests and gathers the area they cover: installed as its cached
    image (which the component owns from then on), it sees every invalidation and swallows it;
    paints draw nothing. Only a visible component counts its repaints. */
class RepaintCounter : public juce::CachedComponentImage
{
public:
    static RepaintCounter& attachTo (juce::Component& component)
    {
        auto* counter = new RepaintCounter();
        counter->component = &component;
        component.setCachedComponentImage (counter);
        counter->repaints = 0;
        counter->areas.clear();
        return *counter;
    }

    void paint (juce::Graphics&) override {}
    bool invalidateAll() override { return count (component->getLocalBounds()); }
    bool invalidate (const juce::Rectangle<int>& r) override { return count (r); }
    void releaseResources() override {}

    int repaints = 0;
    juce::RectangleList<int> areas;

private:
    RepaintCounter() = default;

    bool count (juce::Rectangle<int> r)
    {
        ++repaints;
        areas.add (r);
        return false;
    }

    juce::Component* component = nullptr;
};

/** Speech-like input: syllables at changing levels, phrases apart, over a low noise bed. */
inline void fillSpeechLike (juce::AudioBuffer<float>& buffer, double sampleRate, juce::int64 startSample = 0, int seed = 3)
{
    juce::Random random (seed + (int) startSample);
    const float phraseLevels[] = { 0.3f, 0.08f, 0.5f, 0.15f };

    for (int i = 0; i < buffer.getNumSamples(); ++i)
    {
        const auto t = (double) (startSample + i) / sampleRate;
        const auto phrase = (int) (t / 1.5) % 4;
        const auto inPhrase = std::fmod (t, 1.5) < 1.2;
        const auto syllable = 0.5 + 0.5 * std::sin (t * juce::MathConstants<double>::twoPi * 4.0);
        const auto level = inPhrase ? phraseLevels[phrase] * (float) syllable : 0.0f;
        const auto voiced = (float) std::sin (t * juce::MathConstants<double>::twoPi * 180.0) * 0.6f;
        const auto bed = 0.002f * (random.nextFloat() * 2.0f - 1.0f);
        const auto x = level * (voiced + 0.4f * (random.nextFloat() * 2.0f - 1.0f)) + bed;

        for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
            buffer.setSample (channel, i, channel == 0 ? x : x * 0.9f);
    }
}
} // namespace qelo::test
