/*
 * Maps the 16 button states to sprite frames. paintButton builds the state index from enabled,
 * toggle, highlight and down, looks that index up in stateFrames, and draws the frame into the
 * bounds less the insets.
 */
#include "SpriteButton.h"

#include "GraphicsResource.h"

SpriteButton::SpriteButton()
    : juce::Button ({})
{
    // The order matters. Normal covers states 0, 4, 8 and 12, over then sets every state with bit
    // 1, and down every state with bit 2. So state 3 (over and down) shows row 2.
    setNormalFrame (0);
    setOverFrame (1);
    setDownFrame (2);
}

void SpriteButton::setSprite (const juce::String& name)
{
    spriteName = name;
    const auto frame = GraphicsResource::getInstance()->getFrameBounds (name);
    setBounds (getX(), getY(), frame.getWidth(), frame.getHeight());
    repaint();
}

// The setters below follow the bit rules of the state index; a later call overwrites the states
// it shares with an earlier one.
void SpriteButton::setNormalFrame (int row) { setStateFrames (0, 3, { 0, row }); }
void SpriteButton::setOverFrame (int row) { setStateFrames (1, 1, { 0, row }); }
void SpriteButton::setDownFrame (int row) { setStateFrames (2, 2, { 0, row }); }
void SpriteButton::setDisabledFrame (int row) { setStateFrames (4, 4, { 0, row }); }

void SpriteButton::setStateFrames (int value, int mask, juce::Point<int> frame)
{
    // For example, setDisabledFrame (value 4, mask 4) sets states 4 to 7 and 12 to 15, every
    // disabled state.
    for (int s = 0; s < numStates; ++s)
        if ((s & mask) == value)
            stateFrames[s] = frame;

    repaint();
}

void SpriteButton::setFrameRows (int firstRow)
{
    setNormalFrame (firstRow);
    setOverFrame (firstRow + 1);
    setDownFrame (firstRow + 2);
}

void SpriteButton::setInsets (juce::BorderSize<int> newInsets)
{
    insets = newInsets;
    // The top-left moves out by the left and top insets, so the frame drawn inside them stays
    // where it was.
    setBounds (getX() - insets.getLeft(), getY() - insets.getTop(),
               getWidth() + insets.getLeftAndRight(), getHeight() + insets.getTopAndBottom());
    repaint();
}

int SpriteButton::stateIndex (bool disabled, bool toggled, bool highlighted, bool down)
{
    return (disabled ? 4 : 0) + (toggled ? 8 : 0) + (highlighted ? 1 : 0) + (down ? 2 : 0);
}

void SpriteButton::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    if (spriteName.isEmpty() || g.getClipBounds().isEmpty())
        return;

    const auto frameIndex = getStateFrame (stateIndex (! isEnabled(), getToggleState(), highlighted, down));
    const auto& frame = GraphicsResource::getInstance()->getSpriteSheet (spriteName, g).getFrame (frameIndex.x, frameIndex.y);
    const auto area = insets.subtractedFrom (getLocalBounds());

    if (frame.isValid() && ! area.isEmpty())
        g.drawImage (frame, area.toFloat(), juce::RectanglePlacement::stretchToFit);
}

bool SpriteButton::hitTest (int x, int y)
{
    // A hit area narrower or shorter than 1 falls back to the Button's own hit test.
    if (hitArea.getWidth() >= 1 && hitArea.getHeight() >= 1)
        return hitArea.contains (x, y);

    return juce::Button::hitTest (x, y);
}
