/*
 * Builds the confirmation panel inside the modal's panel: a title label and a read-only,
 * multi-line message editor with 19-pixel side margins, then a row of buttons added on demand. The
 * OwnedArray owns the buttons, so clearButtons deletes them, while setTitle and setMessage only
 * swap text.
 */
#include "DialogBox.h"

#include "GraphicsResource.h"

DialogBox::DialogBox()
{
    // Title and message sizes below are derived from these bounds, so they must be set first.
    panel.setBounds (419, 67, 289, 147);
    auto* resources = GraphicsResource::getInstance();

    title.setFont (resources->getFont (0).withPointHeight (14.0f));
    title.setColour (juce::Label::textColourId, juce::Colour (0xffffffff));
    title.setJustificationType (juce::Justification::topLeft);
    // Width 289 - 38 = 251; jmax keeps a narrower panel from giving a negative width.
    title.setBounds (19, 18, juce::jmax (0, panel.getWidth() - 38), 20);
    panel.addAndMakeVisible (title);

    message.setFont (resources->getFont (2).withPointHeight (11.0f));
    message.setColour (juce::TextEditor::textColourId, juce::Colour (0xffa3a6b5));
    message.setColour (juce::TextEditor::backgroundColourId, juce::Colour (0x00000000));
    // Transparent selection, outline and caret colours keep the read-only text looking like plain
    // text.
    message.setColour (juce::TextEditor::highlightColourId, juce::Colour (0x00000000));
    message.setColour (juce::TextEditor::highlightedTextColourId, juce::Colour (0xffa3a6b5));
    message.setColour (juce::TextEditor::outlineColourId, juce::Colour (0x00000000));
    message.setColour (juce::TextEditor::focusedOutlineColourId, juce::Colour (0x00000000));
    message.setColour (juce::TextEditor::shadowColourId, juce::Colour (0x00000000));
    message.setColour (juce::CaretComponent::caretColourId, juce::Colour (0x00000000));
    message.setMultiLine (true, true);
    message.setReadOnly (true);
    // Height 147 - 76 = 71 pixels, starting at y 38 under the title.
    message.setBounds (19, 38, juce::jmax (0, panel.getWidth() - 38), juce::jmax (0, panel.getHeight() - 76));
    panel.addAndMakeVisible (message);
}

void DialogBox::setTitle (const juce::String& text)
{
    title.setText (text, juce::dontSendNotification);
}

void DialogBox::setMessage (const juce::String& text)
{
    message.setText (text, false);
}

SpriteButton& DialogBox::addButton (const juce::String& spriteName, std::function<void()> onClick)
{
    auto* button = new SpriteButton();
    button->setSprite (spriteName);
    // Buttons land at x 18, 151, 284 and so on.
    button->setTopLeftPosition (buttons.isEmpty() ? 18 : buttons.getLast()->getX() + 133, 86);
    button->onClick = std::move (onClick);
    panel.addAndMakeVisible (button);
    // The reference stays valid until clearButtons deletes the button.
    return *buttons.add (button);
}

void DialogBox::clearButtons()
{
    buttons.clear();
}
