#include "../QeloToneAudioProcessor.h"

// The format's wrapper marks the wrapper type of the next processor before it calls this, and
// clears it afterwards.
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    auto processor = std::make_unique<QeloToneAudioProcessor>();
    processor->initialise();
    return processor.release();
}
