#pragma once

#include <presets/PresetChangeListener.h>
#include <ui/SpriteButton.h>

#include <functional>
#include <memory>

class PresetManager;

/** One preset row of the preset browser. The current preset's row is filled; a user preset's row
    shows a trash button while the mouse is over it. */
class PresetItem : public juce::Component,
                   public PresetChangeListener
{
public:
    PresetItem (PresetManager* manager, const PresetInfo& preset);
    ~PresetItem() override;

    void presetChanged (PresetInfo current) override;

    void mouseEnter (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;

    /** The fill's alpha byte: 89 when hovered and current, 51 when one of them, 0 otherwise. */
    static int fillAlpha (bool hovered, bool current);

    std::function<void()> onClick;
    std::function<void()> onDelete;
    PresetManager* presetManager = nullptr;
    PresetInfo info;
    bool isCurrent = false;
    std::unique_ptr<SpriteButton> trashButton;

    static constexpr int width = 265;
    static constexpr int height = 30;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetItem)
};
