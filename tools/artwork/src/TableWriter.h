#pragma once

#include <juce_core/juce_core.h>

#include <vector>

/** Writes a product's compiled-in sprite table as a header and source pair. */
namespace TableWriter
{
struct Entry
{
    juce::String name;
    int columns, rows, frameInfoOffset;
};

/** Writes <title>SpriteTable.h and .cpp into the folder, in namespace <title>SpriteTable. */
void write (const juce::File& folder, const juce::String& title, const std::vector<Entry>& entries, size_t spriteInfoSize);
} // namespace TableWriter
