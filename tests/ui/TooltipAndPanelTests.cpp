/*
 * Tests the tooltip's fade timing and visibility and its handling of targets that are deleted. It
 * also tests hit-testing on a pop-up modal, and the layout and button row of the dialog box.
 * Results that arrive through the message loop, such as the end of a fade or a button click, are
 * awaited with pumpUntil and a condition.
 */
#include "TestHelpers.h"

#include <ui/DialogBox.h>
#include <ui/Tooltip.h>

#include <gtest/gtest.h>

#include <memory>

namespace
{
using qelo::test::pumpUntil;

TEST (Tooltip, FadeTimeIsTheRemainingShareOf200Milliseconds)
{
    struct Case
    {
        bool show;
        float alpha;
        int milliseconds;
    };
    // The fade time is the share of 200 ms still to travel. Showing from alpha a takes (1 - a) *
    // 200, so 0.5 gives 100 and 1.0 gives 0. Hiding from a takes a * 200, so 0.25 gives 50.
    const Case cases[] = { { true, 0.0f, 200 }, { true, 0.5f, 100 }, { false, 0.5f, 100 }, { false, 1.0f, 200 }, { true, 1.0f, 0 }, { false, 0.25f, 50 } };

    for (const auto& c : cases)
        EXPECT_EQ (Tooltip::fadeDuration (c.show, c.alpha), c.milliseconds) << c.show << " " << c.alpha;
}

TEST (Tooltip, FadesInFromHiddenAndOutToTransparentButVisible)
{
    Tooltip tooltip;
    tooltip.setImage ("tooltip-air");
    EXPECT_EQ (tooltip.getBounds(), juce::Rectangle<int> (275, 81));

    // Fading out from hidden must not make the tooltip visible just to animate it.
    tooltip.fade (false); // hidden stays hidden
    EXPECT_FALSE (tooltip.isVisible());

    tooltip.fade (true);
    EXPECT_TRUE (tooltip.isVisible());
    EXPECT_TRUE (pumpUntil ([&]
                            { return tooltip.getAlpha() == 1.0f; }));

    tooltip.fade (false);
    // The wait also requires the animator to have stopped, so that the visibility check that
    // follows sees the end state and not a fade still running.
    EXPECT_TRUE (pumpUntil ([&]
                            { return tooltip.getAlpha() == 0.0f && ! juce::Desktop::getInstance().getAnimator().isAnimating (&tooltip); }));
    EXPECT_TRUE (tooltip.isVisible());

    // Disabling a shown tooltip fades it out.
    tooltip.fade (true);
    ASSERT_TRUE (pumpUntil ([&]
                            { return tooltip.getAlpha() == 1.0f; }));
    // Disabling the tooltip is the trigger here; fade (false) is never called.
    tooltip.setEnabled (false);
    EXPECT_TRUE (pumpUntil ([&]
                            { return tooltip.getAlpha() == 0.0f; }));
}

TEST (Tooltip, TargetsThatGoAwayAreSkipped)
{
    auto tooltip = std::make_unique<Tooltip>();
    auto target = std::make_unique<juce::Component>();
    // A null target and a target deleted while still attached must both get through the enable
    // toggle, detachAll and destruction without a crash. Reaching SUCCEED is the pass.
    tooltip->attachTo (nullptr);
    tooltip->attachTo (target.get());
    target.reset();

    tooltip->setEnabled (false);
    tooltip->setEnabled (true); // walks the targets: the deleted one is skipped
    tooltip->detachAll();
    tooltip.reset();
    SUCCEED();
}

TEST (PopUpModal, ClicksOutsideThePanelLandOnThePopUp)
{
    PopUpModal popUp;
    popUp.setSize (420, 625);
    popUp.panel.setBounds (50, 100, 300, 200);
    juce::Label content;
    content.setBounds (10, 10, 50, 20);
    popUp.panel.addAndMakeVisible (content);

    popUp.setVisible (true);
    // (10, 10) lies outside the panel's area from (50, 100) to (350, 300), so the pop-up takes the
    // hit. (349, 299) is the panel's last pixel. (65, 115) is (15, 15) inside the panel, which
    // falls within the label.
    EXPECT_EQ (popUp.getComponentAt (10, 10), &popUp);
    EXPECT_EQ (popUp.getComponentAt (349, 299), &popUp.panel); // empty panel area
    EXPECT_EQ (popUp.getComponentAt (65, 115), &content);
}

TEST (DialogBox, LaysOutTitleMessageAndButtonRow)
{
    DialogBox dialog;
    EXPECT_EQ (dialog.panel.getBounds(), juce::Rectangle<int> (419, 67, 289, 147));
    EXPECT_EQ (dialog.getTitle().getBounds(), juce::Rectangle<int> (19, 18, 251, 20));
    EXPECT_EQ (dialog.getMessage().getBounds(), juce::Rectangle<int> (19, 38, 251, 71));
    // The message is read-only, so the dialog's text can't be edited.
    EXPECT_TRUE (dialog.getMessage().isReadOnly());

    dialog.setTitle ("Delete preset");
    dialog.setMessage ("Are you sure?");
    EXPECT_EQ (dialog.getTitle().getText(), "Delete preset");
    EXPECT_EQ (dialog.getMessage().getText(), "Are you sure?");

    int clicked = 0;
    dialog.addButton ("delete-button", [&]
                      { clicked = 1; });
    dialog.addButton ("cancel-button", [&]
                      { clicked = 2; });
    dialog.addButton ("close-button", [&]
                      { clicked = 3; });

    const auto& buttons = dialog.getButtons();
    ASSERT_EQ (buttons.size(), 3);
    // The buttons form one row at y 86, each placed to the right of the one before. The first ends
    // at 18 + 118 = 136 and the second starts at 151; the second ends at 151 + 123 = 274 and the
    // third starts at 284.
    EXPECT_EQ (buttons[0]->getBounds(), juce::Rectangle<int> (18, 86, 118, 42));
    EXPECT_EQ (buttons[1]->getBounds(), juce::Rectangle<int> (151, 86, 123, 42));
    EXPECT_EQ (buttons[2]->getPosition(), juce::Point<int> (284, 86));
    EXPECT_EQ (buttons[1]->getParentComponent(), &dialog.panel);

    buttons[1]->triggerClick();
    // A triggered click reaches its handler through the message loop, so the callback is awaited
    // rather than checked at once.
    EXPECT_TRUE (pumpUntil ([&]
                            { return clicked == 2; }));

    dialog.clearButtons();
    EXPECT_TRUE (dialog.getButtons().isEmpty());
    // After clearButtons only two children remain on the panel, so every added button was removed
    // from it.
    EXPECT_EQ (dialog.panel.getNumChildComponents(), 2);
}
} // namespace
