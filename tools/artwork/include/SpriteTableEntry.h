#pragma once

#include <cstdint>

/** One sprite sheet of a deliverable's compiled-in sprite table.

    Each product's table is an array of these in table order, ended by an entry
    whose name is null. frameInfoOffset is the byte offset of the sprite's
    frame-information block in that product's "SpriteInfo.bin".
*/
struct SpriteTableEntry
{
    const char* name;
    int32_t columns;
    int32_t rows;
    int32_t frameInfoOffset;
};
