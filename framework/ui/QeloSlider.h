#pragma once

#include "PolledUpdate.h"
#include "ValueEditor.h"

#include <processor/UIPropertiesSource.h>

#include <juce_audio_processors/juce_audio_processors.h>

/** A slider bound to one plug-in parameter, in the parameter's normalised range. A drag is one
    undo transaction named "Slider change " + the parameter's name, inside begin and end change
    gestures; host automation moves the slider without undo steps. It can own a value pop-up
    that shows while it is pressed. Subclasses paint. */
class QeloSlider : public juce::Slider,
                   public juce::AudioProcessorParameter::Listener,
                   public juce::Value::Listener,
                   public UIPropertiesSource
{
public:
    explicit QeloSlider (juce::Slider::SliderStyle style);
    ~QeloSlider() override;

    /** Binds the slider (and its value pop-up) to a parameter and the editor's undo manager;
        double-click and Alt-click return to the parameter's default. Null unbinds. */
    virtual void setParameter (juce::RangedAudioParameter* parameter, juce::UndoManager* undoManager);
    virtual int getThumbRadius() { return 12; }
    virtual juce::Rectangle<int> getSliderArea() { return getLocalBounds(); }
    virtual void refresh() { repaint(); }

    /** A new value pop-up with that sprite at (x, y) of the slider's parent, hidden. */
    void createValueEditor (int x, int y, const juce::String& spriteName);
    ValueEditor* getValueEditor() const { return valueEditor.get(); }

    juce::RangedAudioParameter* getParameter() const { return parameter; }
    juce::UndoManager* getUndoManager() const { return undoManager; }

    /** Tuning values for a slider at run time; the slider follows them once attached. */
    juce::Value styleProperty, skewProperty, symmetricSkewProperty, dragDistanceProperty,
        velocitySensitivityProperty, velocityOffsetProperty;
    void attachUIProperties();

    //==============================================================================
    void startedDragging() override;
    void stoppedDragging() override;
    void valueChanged() override;
    void valueChanged (juce::Value& value) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void parentHierarchyChanged() override;

    void parameterValueChanged (int parameterIndex, float newValue) override;
    void parameterGestureChanged (int, bool) override {}

    static constexpr int rotaryDragDistance = 450;

protected:
    void followParameter();

    std::unique_ptr<ValueEditor> valueEditor;
    juce::UndoManager* undoManager = nullptr;
    juce::RangedAudioParameter* parameter = nullptr;

private:
    void setVelocityParameters (double sensitivity, double offset);

    PolledUpdate automationUpdate;
    int gestureDepth = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QeloSlider)
};
