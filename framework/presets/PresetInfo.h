#pragma once

#include <juce_core/juce_core.h>

/** One entry of the preset list, copied by value everywhere. */
struct PresetInfo
{
    int id = 0;             // 1 for the built-in preset, 1000 and up for files, 0 for none
    juce::String group;     // "Factory Presets", "User Presets" or a factory sub-folder's name
    bool isUser = false;    // lives in the user preset folder
    juce::String name;      // file name without extension; "Default" for the built-in preset
    bool isBuiltIn = false; // no file behind it
    juce::String path;      // full path of the file; empty for the built-in preset
};
