#pragma once

#include "ImageComponent.h"

/** A picture tooltip at a fixed spot: it fades in while the mouse is over one of its targets (or
    any of their children) and fades out when the mouse leaves. Disabling it hides it. */
class Tooltip : public ImageComponent
{
public:
    Tooltip();
    ~Tooltip() override;

    /** Listens to the target and all its nested children; null is ignored. */
    void attachTo (juce::Component* target);
    void detachAll();
    /** The targets that still exist, in the order they were attached. */
    juce::Array<juce::Component*> getTargets() const;

    /** Fades to fully shown or to alpha 0 from where it stands; a faded-out tooltip stays visible
        at alpha 0. */
    void fade (bool show);

    /** Milliseconds of a fade from the given alpha: up to 200 for the whole way. */
    static int fadeDuration (bool show, float alpha);

    void enablementChanged() override;

    bool showForDisabledTargets = false;

    static constexpr int fullFadeMilliseconds = 200;

private:
    class MouseListener : public juce::MouseListener
    {
    public:
        explicit MouseListener (Tooltip& t)
            : tooltip (t)
        {
        }
        void mouseEnter (const juce::MouseEvent& e) override;
        void mouseExit (const juce::MouseEvent& e) override;

    private:
        Tooltip& tooltip;
    };

    MouseListener listener { *this };
    juce::Array<juce::WeakReference<juce::Component>> targets;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Tooltip)
};
