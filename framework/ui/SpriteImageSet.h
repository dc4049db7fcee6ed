#pragma once

#include "SpriteSheet.h"

#include <cstdint>
#include <memory>

/** One image file of a sprite (the base image or its "@2x" twin), filled in as it is needed. */
struct SpriteImageVariant
{
    const char* resourceName = nullptr; // null when the file does not exist
    juce::Image image;                  // invalid until first needed
    std::unique_ptr<SpriteSheet> sheet; // created on first need
    juce::Rectangle<int> bounds;        // (0, 0, width, height), empty until first needed
    bool decodeTried = false;           // a file that does not decode is tried once
};

/** The two variants of one image name and, for a sprite-table entry, its grid and frame data. */
struct SpriteImageSet
{
    SpriteImageVariant variants[2];
    int columns = 0, rows = 0;          // 0 for an image outside the sprite table
    const uint8_t* frameInfo = nullptr; // the sprite's block in SpriteInfo.bin, or null
    int frameInfoSize = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SpriteImageSet)
    SpriteImageSet() = default;
};
