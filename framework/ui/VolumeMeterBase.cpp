/*
 * Polls the meter node with a timer started in the constructor and forwards only changed,
 * cleaned-up levels to setLevel. setSource swaps the node and channel and repaints the owner.
 */
#include "VolumeMeterBase.h"

#include <tqfx/VolumeMeter.h>

#include <cmath>

VolumeMeterBase::VolumeMeterBase (juce::Component& ownerComponent)
    : owner (ownerComponent)
{
    startTimer (intervalMilliseconds);
}

VolumeMeterBase::~VolumeMeterBase()
{
    stopTimer();
}

void VolumeMeterBase::setSource (tqfx::VolumeMeter* meter, int newChannel)
{
    source = meter;
    channel = newChannel;
    owner.repaint();
}

void VolumeMeterBase::timerCallback()
{
    if (source == nullptr)
        return;

    auto level = source->getNormalisedLevel (channel);
    // NaN and infinite levels become 0; all other levels are clamped to the 0 to 1 range.
    level = std::isfinite (level) ? juce::jlimit (0.0f, 1.0f, level) : 0.0f;

    // lastLevel starts at -1, which no clamped level can equal, so the first poll with a source
    // always reaches setLevel.
    if (level == lastLevel)
        return;

    setLevel (level);
    lastLevel = level;
}
