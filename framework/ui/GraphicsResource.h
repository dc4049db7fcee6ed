#pragma once

#include "SpriteImageSet.h"
#include "SpriteTable.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <unordered_map>

/** The process-wide registry of the embedded images and fonts. It indexes every PNG of the
    resource table by image name, pairs it with its "@2x" twin and the sprite table, and turns the
    five embedded fonts into typefaces. Sizes come from the PNG headers; images are decoded and
    sprite sheets cut only when first needed, then kept. Message thread only. */
class GraphicsResource : public juce::DeletedAtShutdown
{
public:
    /** Where the registry finds its files. */
    struct Sources
    {
        int numResources = 0;
        const char* const* resourceNames = nullptr;
        const char* const* sourceFileNames = nullptr;
        std::function<const char*(const char*, int&)> getNamedResource;
        const SpriteTableEntry* spriteTable = nullptr;

        /** The resource table and sprite table of the product the code is linked into. */
        static Sources embedded();
    };

    struct Resource
    {
        const char* data = nullptr;
        int size = 0;
    };

    explicit GraphicsResource (const Sources& sources);
    ~GraphicsResource() override;

    /** The registry of the embedded resources, created on first call; null while it is being
        created. */
    static GraphicsResource* getInstance();

    /** -1 chooses the variant from the display scale, 0 always the base images, 1 always "@2x". */
    int forcedVariant = -1;

    /** The variant to draw into g: "@2x" at a physical pixel scale of 1.5 and more. */
    int chooseVariant (juce::Graphics& g) const;

    SpriteSheet& getSpriteSheet (const juce::String& name, int variant);
    SpriteSheet& getSpriteSheet (const juce::String& name, juce::Graphics& g);
    juce::Image& getImage (const juce::String& name, int variant);
    juce::Image& getImage (const juce::String& name, juce::Graphics& g);

    /** (0, 0, width, height) of the base image, from its header. */
    juce::Rectangle<int> getImageBounds (const juce::String& name);
    /** (0, 0, base width / columns, base height / rows). */
    juce::Rectangle<int> getFrameBounds (const juce::String& name);
    /** (columns, rows); (0, 0) for an image outside the sprite table. */
    juce::Point<int> getSpriteGrid (const juce::String& name);
    /** The sprite's block of SpriteInfo.bin; empty for images outside the table. */
    Resource getFrameInfo (const juce::String& name);

    Resource getResource (const juce::String& resourceName) const;

    /** Typeface 0 Bold, 1 SemiBold, 2 Medium, 3 MediumItalic, 4 Regular, at height 14. */
    juce::Font getFont (int index) const;

    bool hasImage (const juce::String& name) const;
    /** Whether that variant's PNG has been decoded yet. */
    bool isDecoded (const juce::String& name, int variant) const;

    /** Empty when SpriteInfo.bin holds the block of every sprite; otherwise what is wrong with it.
        A sprite whose block does not lie inside the file gets no frame information. */
    const juce::String& getSpriteInfoError() const { return spriteInfoError; }

    static constexpr int numFonts = 5;

private:
    SpriteImageSet& find (const juce::String& name);
    juce::Rectangle<int> variantBounds (SpriteImageVariant& variant);
    juce::Image& decode (SpriteImageVariant& variant);
    void attachSpriteTable (const SpriteTableEntry* table);
    void loadFonts();

    Sources sources;
    std::unordered_map<juce::String, std::unique_ptr<SpriteImageSet>> sprites;
    juce::Typeface::Ptr typefaces[numFonts];
    SpriteImageSet missing;
    juce::String spriteInfoError;

    static GraphicsResource* instance;
    static bool creating;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GraphicsResource)
};
