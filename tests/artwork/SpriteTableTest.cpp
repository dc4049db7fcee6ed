/*
 * Checks the generated sprite tables of both products against ExpectedArtwork. Each entry must
 * carry the expected name, grid and byte offset of its block. The list must end with a nameless
 * entry, and both the recorded total and the SpriteInfo.bin size must equal the summed block
 * sizes.
 */
#include "ArtworkFiles.h"
#include "ExpectedArtwork.h"

#include "RiderSpriteTable.h"
#include "ToneSpriteTable.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{
struct TableCase
{
    const ExpectedArtwork::Product* product;
    const SpriteTableEntry* entries;
    int numSprites;
    int spriteInfoSize;
};

// Walks the entries with a running offset, so inserting or reordering a sprite shifts every later
// frameInfoOffset.
void expectTable (const TableCase& t)
{
    const auto& sprites = t.product->sprites;
    ASSERT_EQ (t.numSprites, (int) sprites.size());

    int32_t offset = 0;
    for (size_t i = 0; i < sprites.size(); ++i)
    {
        auto& e = t.entries[i];
        ASSERT_NE (e.name, nullptr) << "table ends early at " << i;
        EXPECT_STREQ (e.name, sprites[i].name);
        EXPECT_EQ (e.columns, sprites[i].columns) << e.name;
        EXPECT_EQ (e.rows, sprites[i].rows) << e.name;
        EXPECT_EQ (e.frameInfoOffset, offset) << e.name;
        offset += (int32_t) ExpectedArtwork::blockSize (sprites[i]);
    }

    // Reads one entry past the last sprite, so entries needs numSprites + 1 elements.
    EXPECT_EQ (t.entries[sprites.size()].name, nullptr) << "the closing entry has no name";
    EXPECT_EQ (t.spriteInfoSize, offset);
    EXPECT_EQ (ArtworkFiles::folder (t.product->name).getChildFile ("SpriteInfo.bin").getSize(), (juce::int64) offset);
}
} // namespace

TEST (SpriteTable, ToneTableListsItsSpritesWithTheirBlocks)
{
    expectTable ({ &ExpectedArtwork::tone(), ToneSpriteTable::entries, ToneSpriteTable::numSprites, ToneSpriteTable::spriteInfoSize });
}

TEST (SpriteTable, RiderTableListsItsSpritesWithTheirBlocks)
{
    expectTable ({ &ExpectedArtwork::rider(), RiderSpriteTable::entries, RiderSpriteTable::numSprites, RiderSpriteTable::spriteInfoSize });
    EXPECT_EQ (RiderSpriteTable::spriteInfoSize, 405944);
}

TEST (SpriteTable, BlockSizesFollowTheGrid)
{
    // 8 bytes per rectangle; N frames, N x columns and N x rows rectangles
    EXPECT_EQ (ExpectedArtwork::blockSize ({ "undo-button", 1, 4, 24, 136 }), 192u);
    EXPECT_EQ (ExpectedArtwork::blockSize ({ "trim", 4, 128, 100, 3200 }), 8u * 512u * 133u);
    // In tone, entries 5 and 6 are undo-button and redo-button, so their offsets differ by
    // undo-button's 192-byte block.
    EXPECT_EQ (ToneSpriteTable::entries[6].frameInfoOffset - ToneSpriteTable::entries[5].frameInfoOffset, 192);
}
