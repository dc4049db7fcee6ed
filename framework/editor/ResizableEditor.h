#pragma once

#include "QeloAudioProcessorEditor.h"

#include <processor/SettingsFile.h>

#include <juce_audio_processors/juce_audio_processors.h>

#include <cmath>
#include <memory>

/** The editor the host holds: it owns the product editor at its base layout size and scales it
    with a transform to fill its own size, which follows the per-user "uiScale" percentage at
    the base aspect ratio. Every open wrapper of the product listens to the one settings file, so
    a size change reaches them all.

    A product's createEditor makes it with the processor and 1.0, then calls initialise on
    content. */
template <typename EditorType>
class ResizableEditor : public juce::AudioProcessorEditor,
                        public juce::ChangeListener
{
public:
    template <typename ProcessorType>
    ResizableEditor (ProcessorType& processor, float scale)
        : juce::AudioProcessorEditor (processor)
        , content (std::make_unique<EditorType> (processor))
    {
        addAndMakeVisible (*content);
        // As opaque as the content: a host then paints nothing under it.
        setOpaque (content->isOpaque());
        baseWidth = content->getWidth();
        baseHeight = content->getHeight();

        const double ratio = baseHeight > 0 ? (double) baseWidth / (double) baseHeight : 0.0;
        constrainer.setFixedAspectRatio (ratio > 0.0 ? ratio : 0.0);
        setConstrainer (&constrainer);

        setSize ((int) (scale * (float) baseWidth), (int) (scale * (float) baseHeight));
        applyUiScale();

        if (auto* settings = SettingsFile::getInstance())
            settings->addChangeListener (this);
    }

    ~ResizableEditor() override
    {
        if (auto* settings = SettingsFile::getInstance())
            settings->removeChangeListener (this);

        content.reset();
    }

    /** "uiScale" of 1 or more: that percentage of the base size, fixed for the host. Missing or
        damaged: 100. Zero, negative or not a number: the size stays and the host and the corner
        resizer may change it. */
    void applyUiScale()
    {
        auto* settings = SettingsFile::getInstance();
        const int percent = settings != nullptr ? settings->getUiScale() : SettingsFile::defaultUiScale;

        if (percent <= 0)
        {
            setResizable (true, true);
            return;
        }

        setResizable (false, false);
        const float factor = (float) percent / 100.0f;
        setSize ((int) ((float) baseWidth * factor), (int) ((float) baseHeight * factor));
    }

    /** Scales the content by the smaller of the two factors, from the top-left corner. */
    void resized() override
    {
        if (content == nullptr || baseWidth <= 0 || baseHeight <= 0)
            return;

        const float scale = juce::jmin ((float) getHeight() / (float) baseHeight, (float) getWidth() / (float) baseWidth);
        content->setTransform (juce::AffineTransform::scale (scale));
    }

    /** Opaque, it paints black under the pixels the scaled content does not wholly cover (at sizes
        off the base aspect ratio), as a host paints under an editor that is not opaque. */
    void paint (juce::Graphics& g) override
    {
        if (! isOpaque() || content == nullptr)
            return;

        const auto covered = content->getBounds().toFloat().transformedBy (content->getTransform());
        auto inside = juce::Rectangle<float>::leftTopRightBottom (std::ceil (covered.getX()), std::ceil (covered.getY()),
                                                                  std::floor (covered.getRight()), std::floor (covered.getBottom()))
                          .toNearestInt();

        // Resampled at a fractional scale, the content's outermost pixels are part see-through.
        const auto t = content->getTransform();
        if (t.mat00 != std::floor (t.mat00) || t.mat11 != std::floor (t.mat11))
            inside = inside.reduced (1);

        juce::RectangleList<int> uncovered (getLocalBounds());
        uncovered.subtract (inside);
        g.setColour (juce::Colours::black);
        g.fillRectList (uncovered);
    }

    void changeListenerCallback (juce::ChangeBroadcaster* source) override
    {
        if (source != nullptr && source == SettingsFile::getInstance())
            applyUiScale();
    }

    std::unique_ptr<EditorType> content;
    int baseWidth = 0;
    int baseHeight = 0;
    juce::ComponentBoundsConstrainer constrainer;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ResizableEditor)
};
