#pragma once

#include "PopUpModal.h"
#include "SpriteButton.h"

/** The confirmation panel: a title, a read-only message and a row of sprite buttons. The editor
    sets all three each time before it shows the dialog. */
class DialogBox : public PopUpModal
{
public:
    DialogBox();

    void setTitle (const juce::String& text);
    void setMessage (const juce::String& text);

    /** A button with one frame's size at x 18 for the first, else 133 right of the previous one,
        and y 86 of the panel. */
    SpriteButton& addButton (const juce::String& spriteName, std::function<void()> onClick);
    void clearButtons();

    juce::Label& getTitle() { return title; }
    juce::TextEditor& getMessage() { return message; }
    const juce::OwnedArray<SpriteButton>& getButtons() const { return buttons; }

private:
    juce::Label title;
    juce::TextEditor message;
    juce::OwnedArray<SpriteButton> buttons;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DialogBox)
};
