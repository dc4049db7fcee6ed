#include "SpriteVolumeMeter.h"

#include <tqfx/VolumeMeter.h>

SpriteVolumeMeter::SpriteVolumeMeter()
    : SpriteComponentBase (static_cast<juce::Component&> (*this))
    , VolumeMeterBase (static_cast<juce::Component&> (*this))
{
    repaintOnlyFrameChanges = true;
}

void SpriteVolumeMeter::setLevel (float level)
{
    const auto steps = juce::jmax (SpriteComponentBase::columns, SpriteComponentBase::rows);
    setFrame (juce::roundToInt (level * (float) (steps - 1)), 0);
}

void SpriteVolumeMeter::paint (juce::Graphics& g)
{
    auto invalid = source == nullptr;

    if (! invalid)
        invalid = source->isRangeInvalid();

    // A repaint of a frame change covers only part of the meter: the red or the frame wholly.
    if (invalid != paintedInvalid)
    {
        paintedInvalid = invalid;
        repaint();
    }

    if (invalid)
        g.fillAll (juce::Colour (errorColour));
    else
        paintSprite (g);
}
