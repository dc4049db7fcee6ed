/*
 * Returns this product's sprite entries to the shared sprite-table code.
 */
#include <ToneSpriteTable.h>
#include <ui/SpriteTable.h>

const SpriteTableEntry* getSpriteTable()
{
    return ToneSpriteTable::entries;
}
