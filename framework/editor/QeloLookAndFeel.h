#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The editors' look-and-feel: thin rounded scroll-bar thumbs without a track, rounded text
    boxes whose transparent colours draw nothing, a caret that stays off the ends of a text, and
    the parameter-bound sliders' own thumb radius and slider area. Everything else is
    LookAndFeel_V4's. */
class QeloLookAndFeel : public juce::LookAndFeel_V4
{
public:
    QeloLookAndFeel() = default;

    void drawScrollbar (juce::Graphics& g, juce::ScrollBar& scrollbar, int x, int y, int width, int height,
                        bool isScrollbarVertical, int thumbStartPosition, int thumbSize,
                        bool isMouseOver, bool isMouseDown) override;
    void fillTextEditorBackground (juce::Graphics& g, int width, int height, juce::TextEditor& editor) override;
    void drawTextEditorOutline (juce::Graphics& g, int width, int height, juce::TextEditor& editor) override;
    juce::CaretComponent* createCaretComponent (juce::Component* keyFocusOwner) override;
    int getSliderThumbRadius (juce::Slider& slider) override;
    juce::Slider::SliderLayout getSliderLayout (juce::Slider& slider) override;

    static constexpr float thumbThickness = 4.0f;
    static constexpr float thumbCornerSize = 2.0f;
    static constexpr float thumbAlpha = 0.6f;
    static constexpr float activeThumbAlpha = 0.85f;
    static constexpr float textBoxCornerSize = 4.0f;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QeloLookAndFeel)
};
