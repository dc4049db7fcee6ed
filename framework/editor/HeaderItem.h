#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** A group heading of the preset browser: the group name in bold over a thin line. */
class HeaderItem : public juce::Component
{
public:
    explicit HeaderItem (const juce::String& groupName);

    void paint (juce::Graphics& g) override;

    juce::String text;

    static constexpr int width = 265;
    static constexpr int height = 50;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HeaderItem)
};
