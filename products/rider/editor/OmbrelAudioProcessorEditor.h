#pragma once

#include "DraggableParamValue.h"
#include "RiderDisplay.h"
#include "RiderSliders.h"

#include <editor/QeloAudioProcessorEditor.h>
#include <ui/SpriteComponent.h>
#include <ui/SpriteKnob.h>
#include <ui/SpriteTable.h>
#include <ui/SpriteVolumeMeter.h>

#include <vector>

class OmbrelAudioProcessor;

/** The level rider's editor: on top of the base's header, pop-ups and credit screen, the history
    display with the target, minimum and maximum handles, two input meters, the speed and output
    knobs and the draggable sensitivity value, at fixed places of the 790 x 434 base layout. */
class OmbrelAudioProcessorEditor : public QeloAudioProcessorEditor
{
public:
    explicit OmbrelAudioProcessorEditor (OmbrelAudioProcessor& processor);
    ~OmbrelAudioProcessorEditor() override;

    void setupGraphics() override;
    void setupComponents() override;
    void layoutComponents() override;
    void setPoweredOff (bool isOff) override;

    //==============================================================================
    /** One row of the layout, in the order of adding (which is the z-order). */
    struct LayoutEntry
    {
        enum class Kind
        {
            image,
            spriteButton,
            spriteKnob,
            presetName,
            label,
            valueEditor, // made by the knob (createValueEditor), hidden while the knob is not used
            spriteMeter,
            handles,
            display,
            sprite,
            draggableValue,
            tooltips, // the tooltip table goes here
            popUp     // added hidden over the whole editor; the bounds are its panel's
        };

        enum class Parent
        {
            editor,
            creditScreen
        };

        const char* name; // also the component's name; the value editors' are left alone
        Kind kind;
        const char* sprite; // sprite or image, or null
        Parent parent;
        juce::Rectangle<int> bounds; // top-left only for sprites and images, which keep their size
        juce::Component& (*member) (OmbrelAudioProcessorEditor&);
    };

    /** A picture tooltip at a fixed place, shown over its targets. */
    struct TooltipEntry
    {
        const char* image;
        juce::Point<int> position;
        std::vector<juce::Component& (*) (OmbrelAudioProcessorEditor&)> targets;
    };

    static const std::vector<LayoutEntry>& getLayout();
    static const std::vector<TooltipEntry>& getTooltipLayout();

    //==============================================================================
    OmbrelAudioProcessor& processor;
    SpriteKnob speedKnob;
    SpriteKnob outputGainKnob;
    SpriteVolumeMeter inputMeter[2];
    SpriteComponent sensitivityLabel;
    DraggableParamValue sensitivityValue;
    RiderSliders sliders;
    RiderDisplay display;

    /** The rider's sprite table comes with its editor. */
    static const SpriteTableEntry* (*const spriteTable)();

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OmbrelAudioProcessorEditor)
};
