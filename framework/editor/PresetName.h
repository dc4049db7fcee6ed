#pragma once

#include <presets/PresetChangeListener.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

class PresetManager;

/** The preset bar's text: the current preset's name, " *" after it while the preset is modified.
    A click calls onClick (the editor opens the preset browser). */
class PresetName : public juce::Component,
                   public PresetChangeListener
{
public:
    explicit PresetName (PresetManager* manager);
    ~PresetName() override;

    void mouseDown (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;
    void resized() override {}

    void presetChanged (PresetInfo) override { repaint(); }
    void presetModifiedChanged (bool) override { repaint(); }
    void presetListChanged() override { repaint(); }

    /** The glyphs paint draws, read from the manager now: the name from x 12, cut with an
        ellipsis where its pixels would reach into the 20 pixels kept free on the right, then
        " *" right after it when modified. With an arrow in that band, name and mark together
        end a gap before the arrow instead. */
    juce::GlyphArrangement createGlyphs() const;

    /** Where the artwork draws a drop-down arrow in the band on the right (local pixels); empty
        for none. */
    void setArrow (juce::Rectangle<int> area);
    juce::Rectangle<int> getArrow() const { return arrow; }

    /** The right edge of the pixels a glyph arrangement paints. */
    static float inkRight (const juce::GlyphArrangement& glyphs);

    /** The characters of createGlyphs, as the display reads. */
    juce::String getShownText() const;

    std::function<void (const juce::MouseEvent&)> onClick;
    PresetManager* presetManager = nullptr;

    static constexpr juce::uint32 textColour = 0xffa3a6b5;
    static constexpr int leftMargin = 12, rightMargin = 20;
    static constexpr float arrowGap = 3.0f;

private:
    juce::GlyphArrangement layOut (const juce::String& name, bool modified) const;

    juce::Rectangle<int> arrow;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetName)
};
