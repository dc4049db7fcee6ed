#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** A text field's caret that stays off the text at its two ends. JUCE's 2-pixel caret starts at
    the whole pixel at or before the caret's place, over the left of the glyph after it: the caret
    of a field opened with its text selected hid the first glyph's left side. At the start of the
    text this one ends at or before the first glyph, at the end it starts at or after the last;
    between two glyphs it stands where JUCE puts it. */
class TextCaret : public juce::CaretComponent
{
public:
    explicit TextCaret (juce::Component* keyFocusOwner);

    void setCaretPosition (const juce::Rectangle<int>& characterArea) override;

private:
    juce::TextEditor* editor = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TextCaret)
};
