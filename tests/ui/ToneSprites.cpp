#include <ToneSpriteTable.h>
#include <ui/SpriteTable.h>

// The kit's tests draw the tone product's artwork.
const SpriteTableEntry* getSpriteTable()
{
    return ToneSpriteTable::entries;
}
