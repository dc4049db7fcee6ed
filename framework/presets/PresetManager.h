#pragma once

class QeloAudioProcessor;

/** The preset list and the current preset of one processor. */
class PresetManager
{
public:
    virtual ~PresetManager() = default;
};
