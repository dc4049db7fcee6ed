#include "../QeloToneAudioProcessor.h"

#include <nodeviews/NodeViews.h>

// The format's wrapper marks the wrapper type of the next processor before it calls this, and
// clears it afterwards.
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    installNodeViews();
    auto processor = std::make_unique<QeloToneAudioProcessor>();
    processor->initialise();
    return processor.release();
}
