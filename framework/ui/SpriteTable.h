#pragma once

#include <SpriteTableEntry.h>

/** The compiled-in sprite table of the product the editor is linked into, ended by an entry whose
    name is null. Each product (and each test that draws sprites) defines it once, next to the
    resource table it links, for example by returning ToneSpriteTable::entries. */
const SpriteTableEntry* getSpriteTable();
