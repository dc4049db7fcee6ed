#pragma once

#include "CompressorView.h"

namespace tqfx
{
/** The compressor's transfer-curve view, centred above a generic editor of its parameters. */
class CompressorEditor : public juce::AudioProcessorEditor
{
public:
    explicit CompressorEditor (Compressor& compressor);

    void paint (juce::Graphics& g) override;
    void resized() override;

    juce::GenericAudioProcessorEditor genericEditor;
    CompressorView view;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CompressorEditor)
};
} // namespace tqfx
