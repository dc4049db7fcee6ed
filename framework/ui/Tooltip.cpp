/*
 * Drives a picture tooltip from mouse events on its targets. One shared listener fades it in on
 * enter and out on exit, and enablement changes fade it too. Targets are held by weak reference,
 * so a deleted target is skipped instead of touched. Each fade cancels the running animation and
 * starts from the current alpha.
 */
#include "Tooltip.h"

Tooltip::Tooltip() = default;

Tooltip::~Tooltip()
{
    // Both the animation and the listeners are removed here, so neither can reach a destroyed
    // tooltip.
    juce::Desktop::getInstance().getAnimator().cancelAnimation (this, false);
    detachAll();
}

void Tooltip::attachTo (juce::Component* target)
{
    if (target == nullptr)
        return;

    targets.add (target);
    target->addMouseListener (&listener, true);
}

void Tooltip::detachAll()
{
    for (auto& target : targets)
        if (auto* c = target.get())
            c->removeMouseListener (&listener);

    targets.clear();
}

juce::Array<juce::Component*> Tooltip::getTargets() const
{
    juce::Array<juce::Component*> existing;
    for (const auto& target : targets)
        if (auto* c = target.get())
            existing.add (c);
    return existing;
}

int Tooltip::fadeDuration (bool show, float alpha)
{
    // The duration scales with the distance left to go; fading in from alpha 0.25 takes 150 ms.
    return juce::roundToInt ((show ? 1.0f - alpha : alpha) * (float) fullFadeMilliseconds);
}

void Tooltip::fade (bool show)
{
    auto& animator = juce::Desktop::getInstance().getAnimator();
    animator.cancelAnimation (this, false);

    // A hidden tooltip has nothing to fade out. To fade in, it first becomes visible at alpha 0.
    if (! isVisible())
    {
        if (! show)
            return;

        setAlpha (0.0f);
        setVisible (true);
    }

    animator.animateComponent (this, getBounds(), show ? 1.0f : 0.0f, fadeDuration (show, getAlpha()), false, 1.0, 1.0);
}

void Tooltip::enablementChanged()
{
    ImageComponent::enablementChanged();

    if (isEnabled())
    {
        for (auto& target : targets)
        {
            // When the tooltip is re-enabled while the mouse is already over an enabled target, it
            // fades in at once, since no enter event will arrive.
            if (auto* c = target.get(); c != nullptr && c->isMouseOver (false) && c->isEnabled())
            {
                fade (true);
                break;
            }
        }
    }
    else if (isVisible() && getAlpha() > 0.0f)
    {
        fade (false);
    }
}

void Tooltip::MouseListener::mouseEnter (const juce::MouseEvent& e)
{
    // An event with no component counts as coming from an enabled target.
    const auto targetEnabled = e.eventComponent == nullptr || e.eventComponent->isEnabled();

    if (tooltip.isEnabled() && (tooltip.showForDisabledTargets || targetEnabled))
        tooltip.fade (true);
}

void Tooltip::MouseListener::mouseExit (const juce::MouseEvent&)
{
    tooltip.fade (false);
}
