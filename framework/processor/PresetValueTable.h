#pragma once

#include <tqfx/Processor.h>

#include <functional>
#include <vector>

/** What applying a background preset to a graph does, worked out once: each node parameter it
    sets with its normalised value, and each save flag it sets or clears. Applying the table parses
    nothing and allocates nothing, so that a mode can change on the audio thread (hosts apply
    automation there). Applying it does exactly what QeloAudioProcessor::applyBackgroundPreset
    does with the same document, in the same order. */
class PresetValueTable
{
public:
    PresetValueTable() = default;

    /** The document's effect on the nodes of root's tree that carry the document's tag. */
    PresetValueTable (tqfx::Processor& root, const juce::XmlElement& document);

    /** Sets the values and flags; the filter, when set, limits which parameters the values reach
        (nodes the document does not name have their flags cleared whatever the filter says). */
    void apply (const std::function<bool (juce::AudioProcessorParameter*)>& filter) const;

private:
    struct Entry
    {
        tqfx::Processor* node = nullptr;
        juce::AudioProcessorParameter* parameter = nullptr;
        bool named = false;    // the node has an element in the document
        bool hasValue = false; // the element sets this parameter
        float value = 0.0f;    // normalised
    };

    void addNode (tqfx::Processor& node, const juce::XmlElement& document, const juce::String& tag);

    std::vector<Entry> entries;
};
