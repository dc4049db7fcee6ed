#pragma once

#include "PresetInfo.h"

/** Told about the current preset, its modified flag and the preset list, on the message thread. */
class PresetChangeListener
{
public:
    virtual ~PresetChangeListener() = default;

    /** The current preset is now this record. */
    virtual void presetChanged (PresetInfo) {}

    /** The modified flag's new value. */
    virtual void presetModifiedChanged (bool) {}

    /** Records were added to or removed from the list. */
    virtual void presetListChanged() {}
};
