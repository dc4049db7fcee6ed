/*
 * Extends the base editor with input and output gain knobs and value boxes, two-channel meters,
 * and a mode display built from one icon, label and selector button per mode choice.
 * setupComponents creates the per-mode components and ties the controls to the processor's
 * parameters and the shared undo manager. layoutComponents then spreads the selectors into a
 * centred row and shows the current mode without animation. Button-driven mode changes go through
 * changeModeTo as undoable parameter actions, and the resulting parameter callback reaches
 * updateModeDisplay through a PolledUpdate, which slides icons, fades labels and refreshes the
 * selector frames. setPoweredOff moves the sprites to their off frames and fades in the off
 * screen.
 */
#include "IndividualAudioProcessorEditor.h"

#include <processor/ChangeParameterAction.h>
#include <processor/IndividualAudioProcessor.h>

namespace
{
// Linear search by parameter ID. It returns null when no bool parameter has that ID, and
// updateModeSelectors treats that as powered on.
juce::AudioParameterBool* findEnableParameter (juce::AudioProcessor& processor)
{
    for (auto* p : processor.getParameters())
        if (auto* b = dynamic_cast<juce::AudioParameterBool*> (p); b != nullptr && b->getParameterID() == "globalEnable")
            return b;
    return nullptr;
}

// Every animation here is started and cancelled on this one desktop animator, so the cancels in
// the destructor reach the animations that are running.
juce::ComponentAnimator& animator()
{
    return juce::Desktop::getInstance().getAnimator();
}
} // namespace

IndividualAudioProcessorEditor::IndividualAudioProcessorEditor (IndividualAudioProcessor& p, int baseWidth, int baseHeight)
    : QeloAudioProcessorEditor (p, baseWidth, baseHeight)
    , processor (p)
    , modeUpdate ([this]
                  { updateModeDisplay (true); })
{
}

IndividualAudioProcessorEditor::~IndividualAudioProcessorEditor()
{
    // Animations hold the components they move; none may outlive them.
    for (auto* arrays : { &modeIcons, &modeLabels })
        for (auto* c : *arrays)
            animator().cancelAnimation (c, false);
    // The off screen is faded by the same animator in setPoweredOff. Passing false leaves it where
    // it is instead of jumping to the end.
    animator().cancelAnimation (&screenModOff, false);
}

//==============================================================================
void IndividualAudioProcessorEditor::setupComponents()
{
    // Knobs and value boxes share the editor's undo manager, so their edits join the same undo and
    // redo history as mode and preset changes.
    inputKnob.setParameter (processor.inputGainParameter, &undoManager);
    outputKnob.setParameter (processor.outputGainParameter, &undoManager);
    for (auto* knob : { &inputKnob, &outputKnob })
        knob->setSkewFactor (1.0, true);

    // The unit right after the number, at 8 points: with a space, at 9, "+5.8 dB" took 34.8 of
    // the 29 pixels a 31-pixel box has for text, and the box cut off its start.
    const auto font = inputGainEditor.getFont().withPointHeight (8.0f).withExtraKerningFactor (0.0f);

    const std::pair<EditableParamValue*, juce::RangedAudioParameter*> boxes[] = {
        { &inputGainEditor, processor.inputGainParameter },
        { &outputGainEditor, processor.outputGainParameter },
    };
    // The font is set before the parameter and text so updateText lays the value out in the
    // 8-point font. applyFontToAllText then restyles any text already in the box.
    for (auto [box, parameter] : boxes)
    {
        box->setFont (font);
        box->setParameter (parameter, &undoManager);
        box->spaceBeforeLabel = false;
        box->updateText();
        box->applyFontToAllText (font);

        // One alpha per display state of the box, for state indices 0 to 3.
        const float alphas[] = { 0.6f, 0.7f, 0.8f, 0.4f };
        for (int state = 0; state < 4; ++state)
            box->setStateAlpha (state, alphas[state]);
    }

    // Each meter node feeds a pair of meters, one for each of its channels 0 and 1.
    for (int channel = 0; channel < 2; ++channel)
    {
        inputMeter[channel].setSource (processor.inputMeterNode, channel);
        outputMeter[channel].setSource (processor.outputMeterNode, channel);
    }

    prevModeButton.onClick = [this]
    { previousMode(); };
    nextModeButton.onClick = [this]
    { nextMode(); };

    // Without a mode parameter no per-mode components are created, and every later loop over them
    // does nothing.
    const auto numModes = processor.modeParameter != nullptr ? processor.modeParameter->choices.size() : 0;
    for (int i = 0; i < numModes; ++i)
    {
        modeIcons.add (new SpriteComponent());
        modeLabels.add (new SpriteComponent());
        // Each selector captures its own index, so a click selects that mode directly.
        modeSelectors.add (new SpriteButton())->onClick = [this, i]
        { selectMode (i); };
    }
}

void IndividualAudioProcessorEditor::layoutComponents()
{
    // The first icon's position at this point is where every incoming icon comes to rest in
    // updateModeDisplay.
    if (! modeIcons.isEmpty())
        iconBasePosition = modeIcons[0]->getPosition();

    prevModeButton.setInsets ({ 25, 20, 25, 10 });
    nextModeButton.setInsets ({ 25, 10, 25, 20 });

    if (! modeSelectors.isEmpty())
    {
        // The row of selectors, centred on where the layout put the first one.
        auto* first = modeSelectors[0];
        const auto w = first->getWidth();
        const auto x0 = first->getX();
        const auto y0 = first->getY();
        const auto n = modeSelectors.size();
        // Worked example: with w 10, gap 6, n 3 and x0 100, the row is 10 + 2 × 16 = 42 wide and
        // firstX = 5 + 100 − 21 = 84. That gives x 84, 100 and 116, and the row's centre stays on
        // the first selector's original centre of 105.
        const auto firstX = w / 2 + x0 - (w + (n - 1) * (w + modeSelectorGap)) / 2;
        // The added selectors are inserted at the first one's z-order, so they stack with it.
        const auto z = getIndexOfChildComponent (first);

        for (int i = 0; i < n; ++i)
        {
            auto* selector = modeSelectors[i];
            // The first selector keeps the sprite and parent it already has; the rest get the
            // sprite and are added here.
            if (i != 0)
            {
                selector->setSprite ("mode-selector");
                addAndMakeVisible (selector, z);
            }
            selector->setBounds (firstX + i * (w + modeSelectorGap), y0, selector->getWidth(), selector->getHeight());
            selector->setInsets (juce::BorderSize<int> (3));
        }
    }

    for (auto* arrays : { &modeIcons, &modeLabels })
        for (auto* c : *arrays)
            c->preloadSprite();

    // At layout the current mode appears at once, with no slide.
    updateModeDisplay (false);
}

//==============================================================================
void IndividualAudioProcessorEditor::updateModeDisplay (bool animate)
{
    if (processor.modeParameter == nullptr || processor.modes.isEmpty())
        return;

    // The parameter index is clamped into the mode list, then mapped through that entry's index to
    // an icon slot. For example, parameter index 1 whose entry has index 3 shows icon 3.
    const auto position = juce::jlimit (0, processor.modes.size() - 1, processor.modeParameter->getIndex());
    const auto m = processor.modes.getReference (position).index;

    for (int i = 0; i < modeIcons.size(); ++i)
    {
        auto* icon = modeIcons[i];
        // OwnedArray's [] gives null past the end, so a missing label is skipped below.
        auto* label = modeLabels[i];

        // A change while the last one still slides: that one jumps to its end first.
        animator().cancelAnimation (icon, true);
        if (label != nullptr)
            animator().cancelAnimation (label, true);

        if (! animate)
        {
            icon->setAlpha (i == m ? 1.0f : 0.0f);
            if (label != nullptr)
                label->setAlpha (i == m ? 1.0f : 0.0f);
            continue;
        }

        // Icons are classed as shown or hidden by their alpha. Only an icon whose state must
        // change is animated; the rest are left as they are.
        const auto opaque = icon->getAlpha() > 0.5f;
        if (opaque && i != m)
        {
            // The outgoing icon slides up 12 pixels while fading to 0 over 233 ms, and its label
            // fades out alongside it.
            animator().animateComponent (icon, icon->getBounds().translated (0, -iconSlideDistance), 0.0f, modeAnimationMs, false, 0.0, 0.0);
            if (label != nullptr)
                animator().fadeOut (label, modeAnimationMs);
        }
        else if (! opaque && i == m)
        {
            // The incoming icon is placed 12 pixels below its rest position, made transparent,
            // then slid up to rest while fading in.
            const auto rest = icon->getBounds().withPosition (iconBasePosition);
            icon->setBounds (rest.translated (0, iconSlideDistance));
            icon->setAlpha (0.0f);
            animator().animateComponent (icon, rest, 1.0f, modeAnimationMs, false, 0.0, 0.0);
            if (label != nullptr)
                animator().fadeIn (label, modeAnimationMs);
        }
    }

    // The selector frames follow the new mode once the icons are moving.
    updateModeSelectors();
}

void IndividualAudioProcessorEditor::updateModeSelectors()
{
    auto* enable = findEnableParameter (processor);
    // No enable parameter counts as powered on.
    const auto on = enable == nullptr || enable->get();
    const auto current = processor.modeParameter != nullptr ? processor.modeParameter->getIndex() : 0;

    for (int i = 0; i < modeIcons.size() && i < modeSelectors.size(); ++i)
    {
        auto* selector = modeSelectors[i];
        const auto isCurrent = i == current;
        // Normal frames are 0 for the current mode and 1 for the others while on, and 4 and 5
        // while off. Hover and press frames 2 and 3 appear only on non-current selectors while on;
        // otherwise they repeat the normal frame, so the button shows no reaction.
        const int normal = on ? (isCurrent ? 0 : 1) : (isCurrent ? 4 : 5);
        const int over = on && ! isCurrent ? 2 : normal;
        const int down = on && ! isCurrent ? 3 : normal;

        selector->setNormalFrame (normal);
        selector->setOverFrame (over);
        selector->setDownFrame (down);
        selector->repaint();
    }
}

//==============================================================================
void IndividualAudioProcessorEditor::selectMode (int modeIndex)
{
    changeModeTo (modeIndex, "ModuleDisplay mode selector change ");
}

void IndividualAudioProcessorEditor::nextMode()
{
    const auto n = processor.modeParameter->choices.size();
    // The modulo wraps the last mode back to 0. For example, with 4 choices, index 3 goes to 0.
    changeModeTo ((processor.modeParameter->getIndex() + 1) % n, "ModuleDisplay::nextModeButton change ");
}

void IndividualAudioProcessorEditor::previousMode()
{
    const auto n = processor.modeParameter->choices.size();
    // Adding n before the modulo keeps the result non-negative. For example, from 0 with 4
    // choices, (0 + 4 − 1) % 4 = 3.
    changeModeTo ((processor.modeParameter->getIndex() + n - 1) % n, "ModuleDisplay::prevModeButton change ");
}

void IndividualAudioProcessorEditor::changeModeTo (int modeIndex, const juce::String& transactionName)
{
    auto* p = processor.modeParameter;
    if (p == nullptr)
        return;

    const auto& range = p->getNormalisableRange();
    // The index is snapped to a legal value, then converted to the 0–1 form the undo action sets.
    const auto target = range.convertTo0to1 (range.snapToLegalValue ((float) modeIndex));

    // The gesture brackets the action so the host records one edit. The undo transaction is named
    // after the source plus the parameter's name.
    p->beginChangeGesture();
    undoManager.beginNewTransaction (transactionName + p->getName (1000));
    undoManager.perform (new ChangeParameterAction (*p, target));
    p->endChangeGesture();
}

//==============================================================================
void IndividualAudioProcessorEditor::parameterValueChanged (int parameterIndex, float newValue)
{
    // The base class handles the power parameter first.
    QeloAudioProcessorEditor::parameterValueChanged (parameterIndex, newValue);

    // Only the mode parameter starts the mode display refresh here.
    if (processor.modeParameter != nullptr && parameterIndex == processor.modeParameter->getParameterIndex())
        modeUpdate.runHereOrRequest();
}

//==============================================================================
void IndividualAudioProcessorEditor::setKnobPoweredOff (bool isOff, SpriteKnob& knob)
{
    knob.setEnabled (! isOff);
    // When off, column 3 is used for every mouse state, so hover and drag look the same as rest.
    // When on, columns 0, 1 and 2 are used.
    knob.normalColumn = isOff ? 3 : 0;
    knob.hoverColumn = isOff ? 3 : 1;
    knob.dragColumn = isOff ? 3 : 2;
    knob.updateFrame();
}

void IndividualAudioProcessorEditor::setPoweredOff (bool isOff)
{
    setKnobPoweredOff (isOff, inputKnob);
    setKnobPoweredOff (isOff, outputKnob);

    inputGainEditor.setEnabled (! isOff);
    outputGainEditor.setEnabled (! isOff);

    // Row 1 of the meter-label, icon and mode-label sprites holds the off look; row 0 holds the on
    // look.
    const auto row = isOff ? 1 : 0;
    for (SpriteComponent* c : { &inputMeterLabel, &outputMeterLabel })
        c->setFrameColumnRow (0, row);
    for (auto* arrays : { &modeIcons, &modeLabels })
        for (auto* c : *arrays)
            c->setFrameColumnRow (0, row);

    prevModeButton.setEnabled (! isOff);
    nextModeButton.setEnabled (! isOff);
    for (auto* selector : modeSelectors)
        selector->setEnabled (! isOff);

    // The selectors reread the enable parameter to pick their frames, on or off.
    updateModeSelectors();

    moduleGlow.setVisible (! isOff);

    // Powering on hides the off screen at once. Powering off starts the fade only from fully
    // hidden, so repeated off calls don't restart it.
    if (! isOff)
        screenModOff.setAlpha (0.0f);
    else if (screenModOff.getAlpha() == 0.0f)
        animator().fadeIn (&screenModOff, offScreenFadeMs);
}
