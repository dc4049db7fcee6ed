/*
 * Builds a VolumeMeter's editor from two per-channel components and divides its height between
 * them.
 */
#include "VolumeMeterEditor.h"

namespace tqfx
{
VolumeMeterEditor::VolumeMeterEditor (VolumeMeter& meterToShow)
    : juce::AudioProcessorEditor (meterToShow)
    , channel0 (meterToShow, 0)
    , channel1 (meterToShow, 1)
{
    addAndMakeVisible (channel0);
    addAndMakeVisible (channel1);
    setSize (200, 55);
}

VolumeMeterEditor::~VolumeMeterEditor() = default;

void VolumeMeterEditor::paint (juce::Graphics& g)
{
    g.fillAll (getLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId));
}

void VolumeMeterEditor::resized()
{
    const auto w = getWidth();
    const auto h = getHeight();
    // At 55 pixels, half is 25: channel 0 takes rows 0 to 24 and channel 1 rows 30 to 54, leaving
    // 5 between; an odd height gives the gap the extra row.
    const auto half = juce::jmax (0, (h - 5) / 2); // below 5 pixels there is no room for either bar
    const auto topHeight = juce::jmin (h, half);
    const auto bottomHeight = juce::jmin (h - topHeight, half);

    channel0.setBounds (0, 0, w, topHeight);
    channel1.setBounds (0, h - bottomHeight, w, bottomHeight);
}
} // namespace tqfx
