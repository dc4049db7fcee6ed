/*
 * Sizes the editor to 600 by 400 at first and keeps the tree over the whole area after every
 * resize; the tree is built from the editor's own processor.
 */
#include "ParameterTreeAudioProcessorEditor.h"

ParameterTreeAudioProcessorEditor::ParameterTreeAudioProcessorEditor (juce::AudioProcessor& processorToShow)
    : juce::AudioProcessorEditor (processorToShow)
    , tree (&processorToShow)
{
    addAndMakeVisible (tree);
    setSize (600, 400);
}

void ParameterTreeAudioProcessorEditor::paint (juce::Graphics& g)
{
    g.fillAll (getLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId));
}

void ParameterTreeAudioProcessorEditor::resized()
{
    tree.setBounds (getLocalBounds());
}
