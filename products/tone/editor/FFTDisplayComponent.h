#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace tqfx
{
class FFTDisplay;
}

/** The live spectrum of the tone graph's analyser as one smoothed line. It polls the analyser's
    frame counter every 16 ms; for each new frame it takes the analyser's points (already in this
    view's pixels: the editor gives the analyser the view's area), builds the line and repaints
    only where the old and the new line lie. Draws nothing while disabled or hidden. */
class FFTDisplayComponent : public juce::Component,
                            public juce::Timer
{
public:
    explicit FFTDisplayComponent (tqfx::FFTDisplay* analyser);
    ~FFTDisplayComponent() override;

    /** The line through the points: cubic segments whose tangents are a quarter of the distance
        between each point's neighbours, scaled by the curve factors; a straight last segment. */
    static juce::Path createSpectrumPath (const juce::Array<juce::Point<float>>& points, float curveFactorX, float curveFactorY);

    /** Where a line is drawn in a view of that size: its bounds with the anti-aliased edge, inside
        the screen's area. */
    static juce::Rectangle<int> areaOf (const juce::Path& line, int width, int height);

    void paint (juce::Graphics& g) override;
    void resized() override;
    void enablementChanged() override;
    void timerCallback() override;

    static constexpr int intervalMilliseconds = 16;
    static constexpr juce::uint32 lineColour = 0xff4a4d61;

private:
    tqfx::FFTDisplay* analyser;
    juce::uint64 lastFrame = ~(juce::uint64) 0;
    juce::Path line;
    juce::Rectangle<int> lineArea;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FFTDisplayComponent)
};
