#pragma once

#include <tqfx/Compressor.h>

#include <atomic>

namespace tqfx
{
/** A square plot of the compressor's static transfer curve, output over input level on one
    logarithmic scale, with the unity line, grid lines at the scale's bottom and at 0 dB, and the
    threshold. The curve follows the settings of detector 0 at its last block. */
class CompressorView : public juce::Component,
                       public juce::AudioProcessorListener,
                       private juce::Timer
{
public:
    explicit CompressorView (Compressor& compressorToShow);
    ~CompressorView() override;

    void setLevelRange (juce::NormalisableRange<float> newRange);
    const juce::NormalisableRange<float>& getLevelRange() const noexcept { return levelRange; }

    /** The grid label of a level: "+0.0 dB", "-80.0 dB", "-∞ dB" at or below -100 dB. */
    static juce::String levelText (float level);

    void paint (juce::Graphics& g) override;
    void resized() override {}

    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override;
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}

private:
    void timerCallback() override;
    bool canDraw (const Compressor::Detector& detector) const;

    Compressor* compressor;
    juce::NormalisableRange<float> levelRange;

    // Parameter changes can arrive on the audio thread, where repainting is not allowed; they
    // leave this flag for the timer.
    std::atomic<bool> repaintPending { false };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CompressorView)
};
} // namespace tqfx
