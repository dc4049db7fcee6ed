#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace tqfx
{
class VolumeMeter;
}

/** Polls one channel of a volume meter node every 16 ms on the message thread and hands each
    changed level (0 to 1) to its owner, which repaints what the level changes. */
class VolumeMeterBase : public juce::Timer
{
public:
    explicit VolumeMeterBase (juce::Component& owner);
    ~VolumeMeterBase() override;

    void setSource (tqfx::VolumeMeter* meter, int channel);
    tqfx::VolumeMeter* getSource() const { return source; }
    int getChannel() const { return channel; }

    void timerCallback() override;

    /** A changed level, clamped to 0 to 1. */
    virtual void setLevel (float level) = 0;

    static constexpr int intervalMilliseconds = 16;

protected:
    juce::Component& owner;
    tqfx::VolumeMeter* source = nullptr;
    int channel = 0;
    float lastLevel = -1.0f;
};
