#include "ComponentSnapshot.h"

#include <processor/EmbeddedResources.h>
#include <ui/GraphicsResource.h>
#include <ui/SpriteComponent.h>

#include <ToneSpriteTable.h>
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace
{
using qelo::test::artworkFile;
using qelo::test::loadSheetFrame;
using qelo::test::regionIsColour;
using qelo::test::regionMatches;

// Every test goes through this singleton, so its state, including forcedVariant and decoded
// sheets, is shared across tests.
GraphicsResource& registry() { return *GraphicsResource::getInstance(); }

/** Sets the registry's forced variant for one test. */
struct ForcedVariant
{
    // Saves the current value before overwriting it, and the destructor writes it back, so a
    // failed expectation part-way through a loop cannot leave a forced variant behind for later
    // tests.
    explicit ForcedVariant (int v)
        : previous (registry().forcedVariant)
    {
        registry().forcedVariant = v;
    }
    ~ForcedVariant() { registry().forcedVariant = previous; }
    int previous;
};

struct Rect16
{
    int left, top, right, bottom;
};

// Reads the index-th 8-byte record of a frame-information block as four 16-bit values: index 0
// reads bytes 0 to 7, index 2 reads bytes 16 to 23. memcpy copes with any alignment of the data
// pointer.
Rect16 readRect (const char* data, int index)
{
    int16_t v[4];
    std::memcpy (v, data + 8 * index, sizeof (v)); // little-endian, as this machine
    return { v[0], v[1], v[2], v[3] };
}

//==============================================================================
TEST (GraphicsResource, VariantFollowsThePhysicalScaleUnlessForced)
{
    struct Case
    {
        float scale;
        int forced;
        int expectedVariant;
    };
    // With forced at -1 the scale decides: 1.25 still gives variant 0 and 1.5 already gives 1. A
    // forced 0 or 1 wins over the scale in both directions, for example 2.0 forced to 0 gives 0.
    const Case cases[] = {
        { 1.0f, -1, 0 },
        { 1.25f, -1, 0 },
        { 1.5f, -1, 1 },
        { 2.0f, -1, 1 },
        { 2.0f, 0, 0 },
        { 1.0f, 1, 1 },
        { 1.25f, 1, 1 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.scale) + " forced " + juce::String (c.forced));
        // Made inside the loop, so each case's forcing is undone before the next case starts.
        ForcedVariant forced (c.forced);
        juce::Image target (juce::Image::ARGB, 8, 8, true);
        juce::Graphics g (target);
        // Only this transform differs between cases; the 8 x 8 target's own size plays no part in
        // the expected variant.
        g.addTransform (juce::AffineTransform::scale (c.scale));

        EXPECT_EQ (registry().chooseVariant (g), c.expectedVariant);
        // What is drawn is that variant's file: "tooltip-air" is 275 wide, its "@2x" twin 550.
        EXPECT_EQ (registry().getImage ("tooltip-air", g).getWidth(), c.expectedVariant == 1 ? 550 : 275);
    }
}

TEST (GraphicsResource, SizesComeFromTheBaseImageAndTheGrid)
{
    struct Case
    {
        const char* name;
        juce::Rectangle<int> image, frame;
        juce::Point<int> grid;
    };
    // Image bounds are the base file's size, and the frame is that size divided by the grid and
    // rounded down: trim gives 100 / 4 = 25 and 3200 / 128 = 25, tone-icon-1 gives 297 / 2 = 148.
    // A zero grid marks a plain image whose frame is the whole picture.
    const Case cases[] = {
        { "trim", { 0, 0, 100, 3200 }, { 0, 0, 25, 25 }, { 4, 128 } },
        // 297 rows over 2 frames: the odd last row belongs to no frame.
        { "tone-icon-1", { 0, 0, 174, 297 }, { 0, 0, 174, 148 }, { 1, 2 } },
        { "trim-meter", { 0, 0, 13, 3584 }, { 0, 0, 13, 28 }, { 1, 128 } },
        { "background", { 0, 0, 420, 625 }, { 0, 0, 420, 625 }, { 1, 1 } },
        { "tooltip-air", { 0, 0, 275, 81 }, { 0, 0, 275, 81 }, { 0, 0 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EXPECT_EQ (registry().getImageBounds (c.name), c.image);
        EXPECT_EQ (registry().getFrameBounds (c.name), c.frame);
        EXPECT_EQ (registry().getSpriteGrid (c.name), c.grid);
    }

    // Read from the PNG header: asking for sizes decodes nothing.
    GraphicsResource fresh (GraphicsResource::Sources::embedded());
    EXPECT_EQ (fresh.getImageBounds ("tooltip-air"), juce::Rectangle<int> (275, 81));
    EXPECT_EQ (fresh.getFrameBounds ("trim"), juce::Rectangle<int> (25, 25));
    EXPECT_FALSE (fresh.isDecoded ("tooltip-air", 0));
    EXPECT_FALSE (fresh.isDecoded ("trim", 0));
}

TEST (GraphicsResource, SheetFramesAreTheFileCutByTheGrid)
{
    for (int variant : { 0, 1 })
    {
        SCOPED_TRACE (variant);
        auto& sheet = registry().getSpriteSheet ("trim", variant);
        const auto file = artworkFile ("tone", variant == 0 ? "trim.png" : "trim@2x.png");

        // Variant 1 is the "@2x" file, so frames are twice as wide: 25 at variant 0, 50 at variant
        // 1.
        EXPECT_EQ (sheet.getFrameWidth(), 25 * (variant + 1));
        // The first frame, an inner one and the last row of the last column, each compared with
        // the file cut the same way.
        for (const auto& cr : { juce::Point<int> (0, 0), juce::Point<int> (2, 5), juce::Point<int> (3, 127) })
        {
            const auto& frame = sheet.getFrame (cr.x, cr.y);
            EXPECT_EQ (frame.getFormat(), juce::Image::ARGB);
            // Tolerance 0: the cut frame must equal the file's pixels exactly.
            EXPECT_TRUE (regionMatches (frame, frame.getBounds(), loadSheetFrame (file, 4, 128, cr.x, cr.y), 0)) << cr.toString();
        }

        // Decoded and cut once: the same sheet every time.
        EXPECT_EQ (&registry().getSpriteSheet ("trim", variant), &sheet);
    }
}

TEST (GraphicsResource, FramesOutsideTheGridAreOpaqueMagenta)
{
    auto& sheet = registry().getSpriteSheet ("trim", 0);

    for (const auto& cr : { juce::Point<int> (4, 0), juce::Point<int> (0, -1), juce::Point<int> (0, 128), juce::Point<int> (-1, 3) })
    {
        const auto& frame = sheet.getFrame (cr.x, cr.y);
        ASSERT_EQ (frame.getBounds(), juce::Rectangle<int> (25, 25)) << cr.toString();
        EXPECT_TRUE (regionIsColour (frame, frame.getBounds(), juce::Colour (0xffff00ff))) << cr.toString();
    }
}

TEST (GraphicsResource, UnknownNameDrawsMagentaWithoutCrashing)
{
    // A programming error (an assertion in debug builds); the tests run the release build.
    SpriteComponent sprite;
    sprite.setSprite ("no-such-sprite");

    // Makes sure the render below has pixels to check; an empty component would tell nothing about
    // the colour.
    ASSERT_FALSE (sprite.getBounds().isEmpty());
    const auto render = qelo::test::renderComponent (sprite, 1.0f);
    EXPECT_TRUE (regionIsColour (render, render.getBounds(), juce::Colour (0xffff00ff)));
    // An unknown name has no frame-information block at all.
    EXPECT_EQ (registry().getFrameInfo ("no-such-sprite").data, nullptr);
}

TEST (GraphicsResource, SpriteInfoBlocksFollowTheTable)
{
    const auto undo = registry().getFrameInfo ("undo-button");
    const auto redo = registry().getFrameInfo ("redo-button");
    const auto trim = registry().getFrameInfo ("trim");

    ASSERT_NE (undo.data, nullptr);
    ASSERT_NE (redo.data, nullptr);
    ASSERT_NE (trim.data, nullptr);
    // Block size is 8 bytes per record times columns × rows × (1 + columns + rows) records:
    // undo-button is 1 x 4, so 8 × 4 × 6 = 192, and trim is 4 x 128, so 8 × 512 × 133. The next
    // expectation shows that redo's block starts straight after undo's.
    EXPECT_EQ (undo.size, 8 * 4 * 6);
    EXPECT_EQ (redo.data - undo.data, 192);
    EXPECT_EQ (trim.size, 8 * 512 * 133);

    // First section of a fully opaque single frame: its whole area.
    const auto background = readRect (registry().getFrameInfo ("background").data, 0);
    // The first record spans the full 420 x 625 image reported for "background" above.
    EXPECT_EQ (background.right - background.left, 420);
    EXPECT_EQ (background.bottom - background.top, 625);
    EXPECT_TRUE (registry().getSpriteInfoError().isEmpty()) << registry().getSpriteInfoError();
}

// SpriteInfo.bin shorter than the sprite table needs: the registry says so, and no sprite's frame
// information reaches past the file (the copy below is exactly that long, so the sanitizer build
// catches any read beyond it).
std::vector<char> shortSpriteInfo;

// Replacement resource lookup: only "SpriteInfo_bin" gets the cut copy, and every other name still
// comes from the embedded data, so images load normally. The pointer it returns refers to the
// global vector, which outlives the registry built from it.
const char* withShortSpriteInfo (const char* name, int& size)
{
    if (std::strcmp (name, "SpriteInfo_bin") == 0)
    {
        size = (int) shortSpriteInfo.size();
        return shortSpriteInfo.data();
    }
    return BinaryData::getNamedResource (name, size);
}

TEST (GraphicsResource, ShortSpriteInfoIsReportedAndNeverReadPastItsEnd)
{
    int fullSize = 0;
    const auto* full = BinaryData::getNamedResource ("SpriteInfo_bin", fullSize);
    // The real file must have the size the generated table expects, or the offsets used below
    // would not describe it.
    ASSERT_EQ (fullSize, ToneSpriteTable::spriteInfoSize);

    // Cut inside the block of "trim": the sprites before it keep their blocks.
    const auto trimOffset = ToneSpriteTable::entries[10].frameInfoOffset;
    ASSERT_STREQ (ToneSpriteTable::entries[10].name, "trim");
    // Keeps trim's offset plus 100 bytes, far fewer than trim's 8 × 512 × 133-byte block, so
    // trim's information cannot fit, while earlier blocks stay whole.
    shortSpriteInfo.assign (full, full + trimOffset + 100);

    auto sources = GraphicsResource::Sources::embedded();
    sources.getNamedResource = withShortSpriteInfo;
    GraphicsResource shortRegistry (sources);

    // The message must name the byte count the registry actually got.
    EXPECT_TRUE (shortRegistry.getSpriteInfoError().contains ("SpriteInfo.bin holds " + juce::String (trimOffset + 100) + " bytes"))
        << shortRegistry.getSpriteInfoError();

    // The table ends with an entry whose name is null.
    for (auto* e = ToneSpriteTable::entries; e->name != nullptr; ++e)
    {
        SCOPED_TRACE (e->name);
        const auto info = shortRegistry.getFrameInfo (e->name);
        // A sprite keeps its information only when its whole block, offset plus size, lies within
        // the cut file; a block ending exactly at the end counts as inside.
        const auto inside = e->frameInfoOffset + 8 * e->columns * e->rows * (1 + e->columns + e->rows) <= (int) shortSpriteInfo.size();
        EXPECT_EQ (info.data != nullptr, inside);

        // Touches every byte the registry reports, so the sanitizer build fails here if a reported
        // size runs past the copy; sum exists only to force those reads.
        long sum = 0;
        for (int i = 0; i < info.size; ++i)
            sum += info.data[i];
        juce::ignoreUnused (sum);
    }

    // Drawing does not need the frame information.
    EXPECT_EQ (shortRegistry.getSpriteGrid ("trim"), juce::Point<int> (4, 128));
    // Same 25-pixel frame width as with the full file: the sheet is cut from the image and the
    // grid alone.
    EXPECT_EQ (shortRegistry.getSpriteSheet ("trim", 0).getFrameWidth(), 25);
}

TEST (GraphicsResource, FontsAreTheFiveEmbeddedFaces)
{
    const juce::String styles[] = { "Bold", "Semi Bold", "Medium", "Medium Italic", "Regular" };

    // Index i gives the face in the order of styles, each at a height of 14.
    for (int i = 0; i < GraphicsResource::numFonts; ++i)
    {
        SCOPED_TRACE (i);
        const auto font = registry().getFont (i);
        EXPECT_EQ (font.getHeight(), 14.0f);
        EXPECT_EQ (font.getTypefacePtr()->getName(), "Inter");
        EXPECT_EQ (font.getTypefacePtr()->getStyle(), styles[i]);
    }
}
} // namespace
