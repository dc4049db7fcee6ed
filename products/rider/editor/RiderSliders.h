#pragma once

#include <ui/EditableParamValue.h>
#include <ui/PolledUpdate.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <map>

class OmbrelAudioProcessor;

/** The handle strip left of the rider's history display: the target handle on the target-level
    line and, joined to it by bars, the maximum-gain handle above and the minimum-gain handle below,
    on the display's scale of 6 pixels per decibel. Dragging a handle changes its parameter as one
    undo step per drag; a double-click opens a field over the handle for typing the value. */
class RiderSliders : public juce::Component,
                     public juce::AudioProcessorParameter::Listener
{
public:
    RiderSliders (OmbrelAudioProcessor& processor, juce::UndoManager* undoManager);
    ~RiderSliders() override;

    enum Handle
    {
        none = 0,
        minimumHandle = 1,
        maximumHandle = 2,
        targetHandle = 3
    };

    void updateHandlePositions();
    /** The handle under the point: target first, then minimum, then maximum; none when missed. */
    int hitTestHandle (juce::Point<int> p) const;

    juce::Rectangle<int> getHandleBounds (int handle) const;
    juce::Rectangle<int> getLineBounds (int handle) const;
    EditableParamValue& getValueEditor (int handle);
    int getHoveredHandle() const { return hoveredHandle; }
    int getDraggedHandle() const { return draggedHandle; }

    //==============================================================================
    void mouseMove (const juce::MouseEvent& e) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void mouseDoubleClick (const juce::MouseEvent& e) override;
    void focusOfChildComponentChanged (juce::Component::FocusChangeType cause) override;
    void paint (juce::Graphics& g) override;
    void resized() override;

    void parameterValueChanged (int parameterIndex, float newValue) override;
    void parameterGestureChanged (int, bool) override {}

    static constexpr juce::uint32 targetColour = 0xffffd731;
    static constexpr juce::uint32 rangeColour = 0xff8e5aff;

private:
    juce::RangedAudioParameter* parameterOf (int handle) const;
    /** Draws a line image into bounds: at a whole-number scale from a picture of it at device
        size, pixel for pixel, since resampled it changes where a repaint's clip starts. */
    void drawLineImage (juce::Graphics& g, const juce::String& name, juce::Rectangle<int> bounds);
    void hideUnfocusedValueEditors();

    OmbrelAudioProcessor& processor;
    juce::UndoManager* undoManager = nullptr;

    juce::Rectangle<int> minLineBounds, maxLineBounds, targetLineBounds;
    juce::Rectangle<int> minHandleBounds, maxHandleBounds, targetHandleBounds;
    juce::String targetText, minText, maxText; // the handles' values as shown
    EditableParamValue minValueEditor, maxValueEditor, targetValueEditor;
    int hoveredHandle = none;
    int draggedHandle = none;
    juce::RangedAudioParameter* draggedParameter = nullptr;
    float dragOrigin = 0.0f;
    juce::Font font;
    std::map<juce::String, std::pair<juce::Image, juce::Image>> linePictures; // sprite, picture
    float linePictureScale = 0.0f;

    PolledUpdate positionUpdate;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RiderSliders)
};
