#pragma once

#include <juce_core/juce_core.h>

/** One image of a product: its name, its sprite grid (1 x 1 for a whole image) and its
    base size in pixels. */
struct ImageSpec
{
    juce::String name;
    bool inSpriteTable = false;
    int columns = 1;
    int rows = 1;
    int width = 0;
    int height = 0;

    int frameWidth() const noexcept { return width / columns; }
    int frameHeight() const noexcept { return height / rows; }
    int numFrames() const noexcept { return columns * rows; }
};

/** The list of a product's images, read from its manifest file. Sprites come in
    sprite-table order, followed by the whole images. */
class Manifest
{
public:
    /** Reads a manifest; throws std::runtime_error with the reason when it is malformed. */
    static Manifest load (const juce::File& file);

    const juce::Array<ImageSpec>& getImages() const noexcept { return images; }
    const ImageSpec* find (const juce::String& name) const;

private:
    juce::Array<ImageSpec> images;
};
