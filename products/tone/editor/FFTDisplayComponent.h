#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace tqfx
{
class FFTDisplay;
}

/** The live spectrum of the tone graph's analyser as one smoothed line. It polls the analyser's
    frame counter every 16 ms and repaints only when a new frame is done; the analyser's points are
    already in this view's pixels (the editor gives the analyser the view's area). Draws nothing
    while disabled or hidden. */
class FFTDisplayComponent : public juce::Component,
                            public juce::Timer
{
public:
    explicit FFTDisplayComponent (tqfx::FFTDisplay* analyser);
    ~FFTDisplayComponent() override;

    /** The line through the points: cubic segments whose tangents are a quarter of the distance
        between each point's neighbours, scaled by the curve factors; a straight last segment. */
    static juce::Path createSpectrumPath (const juce::Array<juce::Point<float>>& points, float curveFactorX, float curveFactorY);

    void paint (juce::Graphics& g) override;
    void resized() override {}
    void timerCallback() override;

    static constexpr int intervalMilliseconds = 16;
    static constexpr juce::uint32 lineColour = 0xff4a4d61;

private:
    tqfx::FFTDisplay* analyser;
    juce::uint64 lastFrame = ~(juce::uint64) 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FFTDisplayComponent)
};
