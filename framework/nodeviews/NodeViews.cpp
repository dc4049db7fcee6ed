/*
 * Fills a NodeViewFactory with one maker per view kind of this layer and installs it, so nodes can
 * build these views without depending on their classes.
 */
#include "NodeViews.h"

#include "CompressorView.h"
#include "ParameterTreeAudioProcessorEditor.h"
#include "VolumeMeterEditor.h"

#include <tqfx/NodeViewFactory.h>

void installNodeViews()
{
    tqfx::NodeViewFactory makers;

    makers.compressorView = [] (tqfx::Compressor& compressor) -> std::unique_ptr<juce::Component>
    { return std::make_unique<tqfx::CompressorView> (compressor); };

    makers.volumeMeterView = [] (tqfx::VolumeMeter& meter) -> std::unique_ptr<juce::Component>
    { return std::make_unique<tqfx::VolumeMeterEditor> (meter); };

    // Unlike the two view makers, which return unique_ptr, this maker returns a raw editor
    // pointer.
    makers.parameterTreeEditor = [] (tqfx::Processor& node) -> juce::AudioProcessorEditor*
    { return new ParameterTreeAudioProcessorEditor (node); };

    tqfx::NodeViewFactory::install (makers);
}
