#pragma once

#include "Manifest.h"
#include "Typography.h"

#include <array>
#include <map>

/** Composes a product's editor from its rendered sheets and its layout: the background,
    then a frame of every visible component at its layout position, in layout order.
    The components are shown in a typical working state (plug-in on, a mode chosen,
    some level on the meters and a few controls moved), and the views that the editor
    draws in code (preset name, value texts, curve, spectrum, history) are sketched with
    their own colours, so that the artwork can be judged as a whole. */
namespace Preview
{
/** Rendered sheets by image name: [0] base, [1] "@2x". */
using Sheets = std::map<juce::String, std::array<juce::Image, 2>>;

juce::Image compose (const juce::String& product, const Sheets& sheets, const Manifest& manifest,
                     const Typography& type, int scale);
} // namespace Preview
