/*
 * Builds the compressor's editor: the transfer-curve view sits centred in a square of at most 250
 * pixels at the top, and the generic parameter editor fills the rows below it.
 */
#include "CompressorEditor.h"

namespace tqfx
{
CompressorEditor::CompressorEditor (Compressor& compressor)
    : juce::AudioProcessorEditor (compressor)
    , genericEditor (compressor)
    , view (compressor)
{
    addAndMakeVisible (genericEditor);
    addAndMakeVisible (view);
    setSize (juce::jmax (view.getWidth(), genericEditor.getWidth()), view.getHeight() + genericEditor.getHeight());
}

void CompressorEditor::paint (juce::Graphics& g)
{
    g.fillAll (getLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId));
}

void CompressorEditor::resized()
{
    const auto w = getWidth();
    const auto h = getHeight();
    // At 400 by 600, c and m are both 250: the view gets (75, 0, 250, 250) and the generic editor
    // the lower 350 rows; a window lower than 250 centres the view vertically with a negative top.
    const auto c = juce::jmin (w, 250);
    const auto m = juce::jmin (h, c);

    view.setBounds ((w - c) / 2, (m - c) / 2, c, c);
    genericEditor.setBounds (0, m, w, h - m);
}
} // namespace tqfx
