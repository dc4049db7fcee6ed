/*
 * Draws one preset row and listens to the preset manager to track whether its preset is the
 * current one, repainting only when that flips. Mouse enter and exit show and hide a user preset's
 * trash button and repaint the hover fill. A press calls onClick, which may rebuild the browser
 * and delete this row. The fill alpha combines the hover and current states.
 */
#include "PresetItem.h"

#include <presets/PresetManager.h>
#include <ui/GraphicsResource.h>

PresetItem::PresetItem (PresetManager* manager, const PresetInfo& preset)
    : presetManager (manager)
    , info (preset)
{
    setSize (width, height);

    if (info.isUser)
    {
        trashButton = std::make_unique<SpriteButton>();
        trashButton->setSprite ("trash-button");
        // The button sits at the row's right edge, 1 pixel down, at its own sprite size.
        trashButton->setBounds (getWidth() - trashButton->getWidth(), 1, trashButton->getWidth(), trashButton->getHeight());
        // The row hears the button's enter and exit, so the button stays while the mouse is on it.
        trashButton->addMouseListener (this, false);
        trashButton->onClick = [this]
        {
            if (onDelete != nullptr)
                onDelete();
        };
        // The button is added hidden; mouseEnter shows it.
        addChildComponent (*trashButton);
    }

    if (presetManager != nullptr)
    {
        // Seeded from the manager so the row is filled correctly before any change notice arrives.
        isCurrent = presetManager->getCurrentPreset().id == info.id;
        presetManager->addListener (this);
    }
}

PresetItem::~PresetItem()
{
    // Undoes both registrations made in the constructor.
    if (presetManager != nullptr)
        presetManager->removeListener (this);

    if (trashButton != nullptr)
        trashButton->removeMouseListener (this);
}

void PresetItem::presetChanged (PresetInfo current)
{
    const bool nowCurrent = current.id == info.id;
    if (nowCurrent != isCurrent)
    {
        isCurrent = nowCurrent;
        repaint();
    }
}

void PresetItem::mouseEnter (const juce::MouseEvent&)
{
    if (trashButton != nullptr)
        trashButton->setVisible (true);
    repaint();
}

void PresetItem::mouseExit (const juce::MouseEvent&)
{
    if (trashButton != nullptr)
        trashButton->setVisible (false);
    repaint();
}

void PresetItem::mouseDown (const juce::MouseEvent& e)
{
    // A click may rebuild the list, and with it delete this row.
    juce::Component::SafePointer<PresetItem> self (this);

    // Only presses on the row itself load a preset. A press on the trash button also reaches here
    // through the mouse listener, and it is ignored.
    if (e.eventComponent == this && onClick != nullptr)
        onClick();

    // Repaints only if the row still exists after the callback.
    if (self != nullptr)
        repaint();
}

void PresetItem::mouseUp (const juce::MouseEvent&)
{
    repaint();
}

int PresetItem::fillAlpha (bool hovered, bool current)
{
    if (hovered && current)
        return 89;
    // For example, a hovered row that isn't current gets 51; a row neither hovered nor current
    // gets 0, and no fill is drawn.
    return (hovered || current) ? 51 : 0;
}

void PresetItem::paint (juce::Graphics& g)
{
    // Passing true counts the trash button as part of the row, so the hover fill stays while the
    // mouse is over it.
    const bool hovered = isMouseOverOrDragging (true);

    if (const int alpha = fillAlpha (hovered, isCurrent); alpha > 0)
    {
        // The colour's own alpha is replaced by the chosen byte.
        g.setColour (juce::Colour (0x00a3a6b5).withAlpha ((juce::uint8) alpha));
        g.fillRoundedRectangle (getLocalBounds().toFloat(), 4.0f);
    }

    const auto font = GraphicsResource::getInstance()->getFont (4).withPointHeight (14.0f);
    juce::GlyphArrangement glyphs;
    // The baseline sits 10 pixels above the bottom (20 at height 30), and the name is ellipsised
    // to the width minus 14.
    glyphs.addCurtailedLineOfText (font, info.name, 7.0f, (float) (getHeight() - 10), (float) juce::jmax (getWidth() - 14, 0), true);
    g.setColour (juce::Colour (0xffa3a6b5));
    glyphs.draw (g);
}
