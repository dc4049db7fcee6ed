#pragma once

#include <ui/EditableParamValue.h>
#include <ui/QeloSlider.h>
#include <ui/SpriteComponent.h>

/** A parameter shown as text (its value text followed by its unit label) that works like a knob:
    dragging changes the parameter with undo, and a double-click turns it into a field for typing a
    value. The text brightens while the mouse is over it or holds it, and a linked label sprite
    shows the matching row. */
class DraggableParamValue : public QeloSlider
{
public:
    DraggableParamValue();

    void setParameter (juce::RangedAudioParameter* parameter, juce::UndoManager* undoManager) override;

    void setJustification (int flags);
    void setTextArea (juce::Rectangle<int> area);
    /** State 0 normal, 1 mouse over, 2 button held, 3 disabled; state 2 also colours typed text. */
    void setStateColour (int state, juce::Colour colour);
    void setLinkedSprite (SpriteComponent* sprite);

    /** 3 when disabled, else 2 while a button is held on it, 1 while the mouse is over it, else 0. */
    int getState() const;
    juce::Colour getStateColour (int state) const { return stateColours[juce::jlimit (0, 3, state)]; }
    juce::Rectangle<int> getTextArea() const { return textArea; }
    juce::Justification getJustification() const { return justification; }
    SpriteComponent* getLinkedSprite() const { return linkedSprite; }
    EditableParamValue& getTextField() { return valueText; }

    /** Where the value and label texts are drawn, as paint lays them out. */
    struct TextPlacement
    {
        juce::Rectangle<float> value, label;
    };
    TextPlacement layOutText() const;

    juce::Font valueFont, labelFont;
    bool showLabel = true;
    bool spaceBeforeLabel = false;

    //==============================================================================
    void paint (juce::Graphics& g) override;
    void resized() override;
    void mouseEnter (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void mouseDoubleClick (const juce::MouseEvent& e) override;
    void focusOfChildComponentChanged (juce::Component::FocusChangeType cause) override;
    void enablementChanged() override;

private:
    void updateHover();
    juce::TextLayout layout (const juce::String& text, const juce::Font& font, juce::Colour colour) const;

    juce::Rectangle<int> textArea;
    juce::Justification justification { juce::Justification::centred };
    EditableParamValue valueText;
    juce::Colour stateColours[4] = { juce::Colour (0x99ffffff), juce::Colour (0xccffffff), juce::Colour (0xf2ffffff), juce::Colour (0x66ffffff) };
    SpriteComponent* linkedSprite = nullptr;
    bool mouseOver = false;
    bool buttonHeld = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DraggableParamValue)
};
