#include <RiderSpriteTable.h>
#include <ui/SpriteTable.h>

// The editor tests draw the rider's artwork.
const SpriteTableEntry* getSpriteTable()
{
    return RiderSpriteTable::entries;
}
