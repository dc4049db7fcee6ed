#include "../OmbrelAudioProcessor.h"

#include <nodeviews/NodeViews.h>

// The wrapper sets the wrapper type of the next processor before it calls this.
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    installNodeViews();
    auto processor = std::make_unique<OmbrelAudioProcessor>();
    processor->initialise();
    return processor.release();
}
