#include "TextCaret.h"

namespace
{
constexpr int caretWidth = 2;
} // namespace

TextCaret::TextCaret (juce::Component* keyFocusOwner)
    : juce::CaretComponent (keyFocusOwner)
    , editor (dynamic_cast<juce::TextEditor*> (keyFocusOwner))
{
}

void TextCaret::setCaretPosition (const juce::Rectangle<int>& characterArea)
{
    // The area is the smallest whole-pixel one around a 2-pixel bar at the caret's exact place.
    auto bar = characterArea.withWidth (caretWidth);

    if (editor != nullptr && ! editor->isEmpty())
    {
        if (editor->getCaretPosition() == 0)
            bar.setX (characterArea.getX() - caretWidth);
        else if (editor->getCaretPosition() >= editor->getTotalNumChars())
            bar.setX (characterArea.getRight() - caretWidth);
    }

    juce::CaretComponent::setCaretPosition (bar);
}
