/*
 * Lazily created singleton that holds the product's embedded images and fonts. The constructor
 * indexes each PNG resource by name, with "@2x" files as variant 1, attaches each sprite's grid
 * and frame-info slice from a sprite table and the SpriteInfo_bin resource, then loads the named
 * font faces. Images decode on first use, while sizes come from the PNG header when possible, so
 * layout needs no decoding. Unknown names trip a jassert and get a magenta placeholder set;
 * chooseVariant picks the 2x variant on screens scaled 1.5 or more unless forcedVariant is set.
 */
#include "GraphicsResource.h"

#include <processor/EmbeddedResources.h>

#include <cstring>

GraphicsResource* GraphicsResource::instance = nullptr;
// While the constructor runs, getInstance returns null instead of building a second instance.
bool GraphicsResource::creating = false;

namespace
{
constexpr const char* fontFaces[GraphicsResource::numFonts] = { "Bold", "SemiBold", "Medium", "MediumItalic", "Regular" };
constexpr int missingImageSize = 16;

// Bytes 00 00 01 2C read as 300.
juce::uint32 readBigEndian32 (const char* data)
{
    const auto* b = reinterpret_cast<const juce::uint8*> (data);
    return ((juce::uint32) b[0] << 24) | ((juce::uint32) b[1] << 16) | ((juce::uint32) b[2] << 8) | (juce::uint32) b[3];
}
} // namespace

GraphicsResource::Sources GraphicsResource::Sources::embedded()
{
    Sources s;
    s.numResources = BinaryData::namedResourceListSize;
    s.resourceNames = BinaryData::namedResourceList;
    s.sourceFileNames = BinaryData::sourceFilenames;
    s.getNamedResource = &BinaryData::getNamedResource;
    s.spriteTable = getSpriteTable();
    return s;
}

GraphicsResource* GraphicsResource::getInstance()
{
    if (instance == nullptr && ! creating)
    {
        creating = true;
        instance = new GraphicsResource (Sources::embedded());
        creating = false;
    }

    return instance;
}

GraphicsResource::GraphicsResource (const Sources& s)
    : sources (s)
{
    for (int i = 0; i < sources.numResources; ++i)
    {
        const auto file = juce::String::fromUTF8 (sources.sourceFileNames[i]);

        if (! file.endsWithIgnoreCase (".png"))
            continue;

        auto name = file.dropLastCharacters (4);
        int variant = 0;

        if (name.endsWith ("@2x"))
        {
            variant = 1;
            name = name.dropLastCharacters (3);
        }

        // operator[] inserts an empty entry, filled the first time a name appears.
        auto& set = sprites[name];
        if (set == nullptr)
            set = std::make_unique<SpriteImageSet>();

        // Only the resource name is kept here; no bytes are read yet.
        set->variants[variant].resourceName = sources.resourceNames[i];
    }

    // The table attaches only to names indexed above, so it must come after the loop.
    attachSpriteTable (sources.spriteTable);
    loadFonts();

    // What an unknown name draws: an opaque magenta square that makes the mistake visible.
    juce::Image magenta (juce::Image::RGB, missingImageSize, missingImageSize, false);
    magenta.clear (magenta.getBounds(), juce::Colour (SpriteSheet::missingColour));
    // As a 1x1 grid with decodeTried set, the placeholder never looks up a resource.
    missing.columns = missing.rows = 1;
    for (auto& v : missing.variants)
    {
        v.image = magenta;
        v.bounds = magenta.getBounds();
        v.decodeTried = true;
    }
}

GraphicsResource::~GraphicsResource()
{
    // Clearing the static pointer lets getInstance build a fresh instance later.
    if (instance == this)
        instance = nullptr;

    sprites.clear();
}

void GraphicsResource::attachSpriteTable (const SpriteTableEntry* table)
{
    jassert (table != nullptr);
    if (table == nullptr)
        return;

    const auto info = getResource ("SpriteInfo_bin");
    juce::int64 needed = 0;
    int withoutInfo = 0;

    // The table ends at an entry with a null name.
    for (auto* e = table; e->name != nullptr; ++e)
    {
        const auto found = sprites.find (juce::String::fromUTF8 (e->name));
        // Table entries without a matching PNG are skipped.
        if (found == sprites.end())
            continue;

        auto& set = *found->second;
        jassert (e->columns > 0 && e->rows > 0);
        if (e->columns < 1 || e->rows < 1)
            continue;

        set.columns = e->columns;
        set.rows = e->rows;

        const auto frames = (juce::int64) e->columns * e->rows;
        // 8 bytes per frame times (1 + columns + rows): 4 columns by 2 rows give 8 * 8 * 7 = 448
        // bytes; int64 keeps large grids from overflowing.
        const auto length = 8 * frames * (1 + e->columns + e->rows);
        const auto end = (juce::int64) e->frameInfoOffset + length;
        // The largest end seen goes into the error message.
        needed = juce::jmax (needed, end);

        // A sprite whose slice falls outside the resource keeps its grid but gets no frame
        // information.
        if (info.data == nullptr || e->frameInfoOffset < 0 || end > info.size)
        {
            ++withoutInfo;
            continue;
        }

        // The pointer refers into the resource bytes; nothing is copied.
        set.frameInfo = reinterpret_cast<const uint8_t*> (info.data) + e->frameInfoOffset;
        set.frameInfoSize = (int) length;
    }

    if (withoutInfo > 0)
    {
        spriteInfoError = info.data == nullptr
                              ? juce::String ("SpriteInfo.bin is missing")
                              : "SpriteInfo.bin holds " + juce::String (info.size) + " bytes but the sprite table needs " + juce::String (needed);
        spriteInfoError << "; " << withoutInfo << " sprites have no frame information";
        DBG (spriteInfoError);
        jassertfalse;
    }
}

void GraphicsResource::loadFonts()
{
    for (int i = 0; i < sources.numResources; ++i)
    {
        const auto file = juce::String::fromUTF8 (sources.sourceFileNames[i]);

        for (int f = 0; f < numFonts; ++f)
        {
            // The leading hyphen keeps "-Bold.otf" from matching a name ending in "-SemiBold.otf",
            // and "-Medium.otf" from matching "-MediumItalic.otf".
            if (file.endsWithIgnoreCase ("-" + juce::String (fontFaces[f]) + ".otf"))
            {
                const auto r = getResource (sources.resourceNames[i]);
                // An empty resource leaves the face null, and getFont then falls back to a default
                // font.
                if (r.data != nullptr && r.size > 0)
                    typefaces[f] = juce::Typeface::createSystemTypefaceFor (r.data, (size_t) r.size);
            }
        }
    }
}

//==============================================================================
SpriteImageSet& GraphicsResource::find (const juce::String& name)
{
    const auto found = sprites.find (name);
    if (found != sprites.end())
        return *found->second;

    // Components are only given names of their product's images.
    jassertfalse;
    // Callers still get a drawable set, the magenta placeholder.
    return missing;
}

bool GraphicsResource::hasImage (const juce::String& name) const
{
    return sprites.find (name) != sprites.end();
}

bool GraphicsResource::isDecoded (const juce::String& name, int variant) const
{
    const auto found = sprites.find (name);
    // Reports without decoding; variant numbers are clamped to 0 or 1.
    return found != sprites.end() && found->second->variants[juce::jlimit (0, 1, variant)].image.isValid();
}

int GraphicsResource::chooseVariant (juce::Graphics& g) const
{
    // Forced values above 1 use variant 1.
    if (forcedVariant >= 0)
        return juce::jmin (forcedVariant, 1);

    // A scale of 2.0 picks variant 1; 1.25 picks variant 0.
    return g.getInternalContext().getPhysicalPixelScaleFactor() >= 1.5f ? 1 : 0;
}

juce::Image& GraphicsResource::decode (SpriteImageVariant& variant)
{
    // decodeTried makes a failed decode run only once, leaving an invalid image afterwards.
    if (! variant.image.isValid() && ! variant.decodeTried)
    {
        variant.decodeTried = true;
        const auto r = variant.resourceName != nullptr ? getResource (variant.resourceName) : Resource();

        if (r.data != nullptr && r.size > 0)
            variant.image = juce::ImageFileFormat::loadFrom (r.data, (size_t) r.size);

        // Bounds already read from the PNG header are kept.
        if (variant.bounds.isEmpty() && variant.image.isValid())
            variant.bounds = variant.image.getBounds();
    }

    return variant.image;
}

juce::Rectangle<int> GraphicsResource::variantBounds (SpriteImageVariant& variant)
{
    if (variant.bounds.isEmpty() && variant.resourceName != nullptr)
    {
        static const juce::uint8 signature[] = { 0x89, 'P', 'N', 'G', 0x0d, 0x0a, 0x1a, 0x0a };
        const auto r = getResource (variant.resourceName);

        // In a PNG the 8-byte signature is followed by a chunk length and "IHDR" at byte 12, then
        // big-endian width at 16 and height at 20, hence 24 bytes at least.
        if (r.data != nullptr && r.size >= 24 && std::memcmp (r.data, signature, sizeof (signature)) == 0 && std::memcmp (r.data + 12, "IHDR", 4) == 0)
        {
            const auto w = readBigEndian32 (r.data + 16);
            const auto h = readBigEndian32 (r.data + 20);

            // Values above the int maximum are rejected so the cast cannot go negative.
            if (w > 0 && h > 0 && w <= 0x7fffffffu && h <= 0x7fffffffu)
                variant.bounds = { 0, 0, (int) w, (int) h };
        }

        // Falls back to a full decode when the header gave no size.
        if (variant.bounds.isEmpty())
            decode (variant);
    }

    return variant.bounds;
}

//==============================================================================
SpriteSheet& GraphicsResource::getSpriteSheet (const juce::String& name, int variant)
{
    auto& set = find (name);
    auto& v = set.variants[juce::jlimit (0, 1, variant)];

    if (v.sheet == nullptr)
        v.sheet = std::make_unique<SpriteSheet> (decode (v), juce::jmax (1, set.columns), juce::jmax (1, set.rows));

    return *v.sheet;
}

SpriteSheet& GraphicsResource::getSpriteSheet (const juce::String& name, juce::Graphics& g)
{
    return getSpriteSheet (name, chooseVariant (g));
}

juce::Image& GraphicsResource::getImage (const juce::String& name, int variant)
{
    return decode (find (name).variants[juce::jlimit (0, 1, variant)]);
}

juce::Image& GraphicsResource::getImage (const juce::String& name, juce::Graphics& g)
{
    return getImage (name, chooseVariant (g));
}

juce::Rectangle<int> GraphicsResource::getImageBounds (const juce::String& name)
{
    // Layout sizes always come from the 1x variant.
    return variantBounds (find (name).variants[0]);
}

juce::Rectangle<int> GraphicsResource::getFrameBounds (const juce::String& name)
{
    auto& set = find (name);
    const auto bounds = variantBounds (set.variants[0]);
    // A 300 by 100 image with 3 columns and 1 row gives 100 by 100 frames.
    return { 0, 0, bounds.getWidth() / juce::jmax (1, set.columns), bounds.getHeight() / juce::jmax (1, set.rows) };
}

juce::Point<int> GraphicsResource::getSpriteGrid (const juce::String& name)
{
    auto& set = find (name);
    return { set.columns, set.rows };
}

GraphicsResource::Resource GraphicsResource::getFrameInfo (const juce::String& name)
{
    auto& set = find (name);
    // A sprite without frame information gives null data and size 0.
    return { reinterpret_cast<const char*> (set.frameInfo), set.frameInfoSize };
}

GraphicsResource::Resource GraphicsResource::getResource (const juce::String& resourceName) const
{
    Resource r;
    if (sources.getNamedResource != nullptr)
        r.data = sources.getNamedResource (resourceName.toRawUTF8(), r.size);
    // A resource the lookup does not find yields size 0.
    if (r.data == nullptr)
        r.size = 0;
    return r;
}

juce::Font GraphicsResource::getFont (int index) const
{
    // 14 is only a default height; callers set their own with withPointHeight.
    if (index >= 0 && index < numFonts && typefaces[index] != nullptr)
        return juce::Font (typefaces[index]).withHeight (14.0f);

    jassertfalse;
    return juce::Font (14.0f);
}
