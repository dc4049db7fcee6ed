#pragma once

#include <ui/ValueEditor.h>

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <memory>

class QeloToneAudioProcessor;

namespace tqfx
{
class ParamMapper;
}

/** The tone equaliser's response, the product of the pre filters' and the six bands' magnitude
    responses, drawn as a filled curve with one draggable point per tone band: across for the
    band's frequency knob, up and down for its gain knob. The curve is cached in an image and
    redrawn only after the processor's change notice or a resize. */
class EQCurveView : public juce::Component,
                    public juce::ChangeListener
{
public:
    /** The value editor of one point and the parameter it edits. */
    struct PointEditor
    {
        juce::AudioProcessorParameter* parameter = nullptr;
        tqfx::ParamMapper* mapper = nullptr;
        juce::AudioProcessorParameter* mappedParameter = nullptr;
        std::unique_ptr<ValueEditor> valueEditor;
        EQCurveView* owner = nullptr;
    };

    /** Where the points sit and what the vertical axis spans, derived from the view's bounds and
        a reference rectangle of the layout whose left edge is the mid point's rest position,
        whose width is the distance between neighbouring points, whose top is 0 dB and whose
        height is 6 dB. */
    struct Geometry
    {
        std::array<float, 3> pointCentreX {};
        float pointSpan = 0.0f;
        float gainBottom = -18.0f, gainTop = 18.0f; // dB
    };

    static Geometry geometryFromReference (juce::Rectangle<int> viewBounds, juce::Rectangle<int> reference);

    EQCurveView (QeloToneAudioProcessor& processor, juce::UndoManager* undoManager);
    ~EQCurveView() override;

    void setGeometry (const Geometry& geometry);

    /** The slider value editors that show while their band's point is dragged; not owned. */
    std::array<ValueEditor*, 3> sliderValueEditors {};
    std::array<PointEditor, 3> pointEditors;

    /** A point's position in view pixels from its two knobs. */
    juce::Point<float> getPointPosition (int index) const;

    /** The nearest point less than 15 pixels away (the lower index on a tie), or -1. */
    int hitTest (juce::Point<float> position) const;

    /** The response line across a w x h view: one vertex per view pixel column 0..w. Empty before
        the processor has built its bands. */
    juce::Path createCurvePath (float width, float height) const;

    juce::UndoManager* getUndoManager() const { return undoManager; }
    int getHoveredPoint() const { return hoveredPoint; }
    int getDraggedPoint() const { return draggedPoint; }
    bool isCurveDirty() const { return curveDirty; }

    const juce::NormalisableRange<float>& getFrequencyRange() const { return frequencyRange; }
    const juce::NormalisableRange<float>& getGainRange() const { return gainRange; }

    //==============================================================================
    void mouseMove (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void mouseDoubleClick (const juce::MouseEvent& e) override;
    void parentHierarchyChanged() override;
    void paint (juce::Graphics& g) override;
    void resized() override;

    void changeListenerCallback (juce::ChangeBroadcaster* source) override;

    static constexpr float hitDistance = 15.0f;
    static constexpr float gainKnobDecibels = 12.0f; // a gain knob's -1..1 is drawn as -12..+12 dB
    static constexpr juce::uint32 fillColour = 0x3341a4ff;
    static constexpr juce::uint32 strokeStartColour = 0xff508bff;
    static constexpr juce::uint32 strokeEndColour = 0xff41f4ff;
    static constexpr juce::uint32 pointColour = 0xff44c7ff;

private:
    /** Draws the curve; returns where it drew (the fill and the stroke). */
    juce::Rectangle<int> drawCurve (juce::Graphics& g, float width, float height) const;
    void resetPoint (int index);

    QeloToneAudioProcessor* processor;
    juce::UndoManager* undoManager;
    std::array<juce::AudioParameterFloat*, 3> frequencyParameters {};
    std::array<juce::AudioParameterFloat*, 3> gainParameters {};
    juce::NormalisableRange<float> frequencyRange;
    juce::NormalisableRange<float> gainRange { -18.0f, 18.0f };
    std::array<float, 3> pointCentreX {};
    float pointSpan = 0.0f;
    juce::Image curveImage;
    juce::Rectangle<int> curveArea;
    bool curveDirty = true;
    int hoveredPoint = -1;
    int draggedPoint = -1;
    juce::Point<float> dragOffset;
    juce::Point<float> pressPosition;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EQCurveView)
};
