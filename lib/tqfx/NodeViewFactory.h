#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

namespace tqfx
{
class Compressor;
class Processor;
class VolumeMeter;

/** The nodes' views and editors live in a drawing layer above this library, which installs its
    makers here (installNodeViews). Until it does, the nodes have no custom view and open the
    generic editor, so nothing that only processes audio links any of that drawing code. */
struct NodeViewFactory
{
    using CompressorViewMaker = std::unique_ptr<juce::Component> (*) (Compressor&);
    using VolumeMeterViewMaker = std::unique_ptr<juce::Component> (*) (VolumeMeter&);
    using EditorMaker = juce::AudioProcessorEditor* (*) (Processor&);

    CompressorViewMaker compressorView = nullptr;
    VolumeMeterViewMaker volumeMeterView = nullptr;
    EditorMaker parameterTreeEditor = nullptr;

    /** Replaces the installed makers; a null maker removes one. */
    static void install (const NodeViewFactory& makers);

    static CompressorViewMaker getCompressorViewMaker() noexcept;
    static VolumeMeterViewMaker getVolumeMeterViewMaker() noexcept;
    static EditorMaker getParameterTreeEditorMaker() noexcept;
};
} // namespace tqfx
