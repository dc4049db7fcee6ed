#pragma once

#include <pluginterfaces/vst/ivsteditcontroller.h>

#include <cstdint>
#include <string>
#include <vector>

/** Opens a plug-in's editor in a real window of its own, as a host does, lets it paint, and
    captures the window's pixels (8-bit RGB, top row first). */
struct EditorCapture
{
    std::vector<std::uint8_t> rgb;
    int width = 0, height = 0;
    std::string error;

    /** False, with error set, when no editor could be opened or captured. */
    bool capture (Steinberg::Vst::IEditController& controller);
};
