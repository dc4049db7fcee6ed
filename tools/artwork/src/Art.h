#pragma once

#include "Sheet.h"
#include "Theme.h"
#include "Typography.h"

#include <map>

/** Painters of one product's images, by image name. */
using ArtSet = std::map<juce::String, Painter>;

/** Where a dialog's tooltips point, in the tooltip image's own coordinates. */
struct DialogTooltipTargets
{
    float overwriteX; // "overwrite-tooltip": the overwrite button's centre
    float saveNewX;   // "tooltip-save-new-inactive": the save-as-new button's centre
};

namespace CommonArt
{
/** The images both editors share by name: header buttons, dialogs, preset rows,
    size buttons and value editors. */
void add (ArtSet& art, const Typography& type, const Theme& theme, float headerIconSize,
          DialogTooltipTargets targets);
} // namespace CommonArt

ArtSet makeToneArt (const Typography& type);
ArtSet makeRiderArt (const Typography& type);
