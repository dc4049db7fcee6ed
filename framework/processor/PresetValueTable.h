#pragma once

#include <tqfx/Processor.h>

#include <functional>
#include <vector>

/** What applying a background preset to a graph does, worked out once: each node parameter it
    sets with its normalised value, and each save flag it sets or clears. Applying the values
    parses nothing and allocates nothing, so that a mode can change on the audio thread (hosts
    apply automation there). Applying the values and then the flags does exactly what
    QeloAudioProcessor::applyBackgroundPreset does with the same document. */
class PresetValueTable
{
public:
    PresetValueTable() = default;

    /** The document's effect on the nodes of root's tree that carry the document's tag. */
    PresetValueTable (tqfx::Processor& root, const juce::XmlElement& document);

    using Filter = std::function<bool (juce::AudioProcessorParameter*)>;

    /** Sets the parameters the document names, in document order; the filter, when set, limits
        which parameters it reaches. Safe on any thread. */
    void applyValues (const Filter& filter) const;

    /** Sets the save flags of the parameters the values reached and clears the others' (nodes
        the document does not name have all their flags cleared, whatever the filter says).
        Flags are juce::Values that editors bind to: message thread only. */
    void applyFlags (const Filter& filter) const;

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
