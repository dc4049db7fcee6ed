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

    /** The glyphs paint draws, read from the manager now: the name cut with an ellipsis to the
        width, then " *" right after it when modified. */
    juce::GlyphArrangement createGlyphs() const;

    /** The characters of createGlyphs, as the display reads. */
    juce::String getShownText() const;

    std::function<void (const juce::MouseEvent&)> onClick;
    PresetManager* presetManager = nullptr;

    static constexpr juce::uint32 textColour = 0xffa3a6b5;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetName)
};
