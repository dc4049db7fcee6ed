#include <ui/SpriteTable.h>

#include <RiderSpriteTable.h>

// In a file of its own: the linker takes it only where nothing else defined the table first, so
// a test or benchmark may bring its own.
const SpriteTableEntry* getSpriteTable()
{
    return RiderSpriteTable::entries;
}
