/*
 * Drives a parameter tree editor and stand-alone parameter rows with real X events, and checks
 * that changes pass both ways between the views and the node. The first test clicks through an
 * XEventDriver and waits until the node's parameters or save flags change. The second changes
 * parameters on a separate thread, counts that thread's allocations, then pumps the message loop
 * until the shown rows match the new values. Both depend on TreeNode's fixed parameter order to
 * find rows by index.
 */
#include "NodeViewTestSupport.h"
#include "TreeTestNodes.h"

#include <TestHelpers.h>
#include <XEventDriver.h>
#include <nodeviews/CompressorView.h>
#include <nodeviews/ParameterTreeAudioProcessorEditor.h>
#include <nodeviews/items/ParameterButtonsComponent.h>
#include <nodeviews/items/ParameterSliderComponent.h>
#include <nodeviews/items/ParameterTextDisplayComponent.h>
#include <tqfx/Compressor.h>

#include <gtest/gtest.h>

#include <thread>

namespace
{
using nodeviewtest::rowComponent;
using nodeviewtest::TreeNode;
using qelo::test::pumpUntil;

using qelo::test::XEventDriver;

TEST (ParameterTreeWindow, ClicksOnButtonsAndSaveBoxesReachTheNode)
{
    QELO_REQUIRE_X_EVENTS();
    nodeviewtest::ignoreXErrors();
    TreeNode node;
    ParameterTreeAudioProcessorEditor editor (node);
    XEventDriver driver (editor);
    ASSERT_TRUE (driver.isReady());
    // Row indices follow the node's parameter order: 0 is amount and 2 is shape, and the casts
    // below depend on that.
    ASSERT_TRUE (nodeviewtest::waitForRows (editor.tree, 6));

    auto* shapeRow = dynamic_cast<ParameterTreeItems::ParameterButtonsComponent*> (rowComponent (editor.tree, 2));
    ASSERT_NE (shapeRow, nullptr);

    // A click on "Saw" selects the third shape and lights its button.
    auto& saw = *shapeRow->buttons[2];
    ASSERT_TRUE (driver.click (saw, saw.getLocalBounds().getCentre()));
    // The node changes only after the message loop has run, so the test waits instead of reading
    // the index right after the click; buttons[2] is the third choice, so the index to expect is
    // 2.
    EXPECT_TRUE (driver.waitFor ([&]
                                 { return node.shape->getIndex() == 2; }));
    EXPECT_TRUE (saw.getToggleState());
    EXPECT_FALSE (shapeRow->buttons[0]->getToggleState());

    // A click on a row's check box marks that parameter, and only that one, to be saved.
    auto* amountRow = dynamic_cast<ParameterTreeItems::ParameterSliderComponent*> (rowComponent (editor.tree, 0));
    ASSERT_NE (amountRow, nullptr);
    ASSERT_TRUE (driver.click (amountRow->saveToggle, amountRow->saveToggle.getLocalBounds().getCentre()));
    EXPECT_TRUE (driver.waitFor ([&]
                                 { return node.saveFlag (0); }));
    // Index 2 is the shape parameter, whose row was clicked only on its buttons, never on its
    // check box.
    EXPECT_FALSE (node.saveFlag (2));

    // A click on the slider's left end sets the lowest amount.
    auto& slider = amountRow->slider;
    // Two pixels in from the left edge is near the start of the range; with a range of 0 to 10 and
    // a default of 5, any value under 1 shows that the click moved the slider to its low end.
    ASSERT_TRUE (driver.click (slider, { 2, slider.getHeight() / 2 }));
    EXPECT_TRUE (driver.waitFor ([&]
                                 { return node.amount->get() < 1.0f; }))
        << node.amount->get();
}

TEST (ParameterTreeWindow, ChangesOnAnotherThreadAllocateNothingThereAndReachTheShownViews)
{
    QELO_REQUIRE_X_EVENTS();

    nodeviewtest::ignoreXErrors();
    tqfx::Compressor compressor;
    TreeNode node;

    // Views that listen to parameters, on the screen, where a repaint reaches a window.
    juce::Component window;
    tqfx::CompressorView view (compressor);
    ParameterTreeItems::ParameterButtonsComponent shapeRow (&node, *node.shape);
    ParameterTreeItems::ParameterTextDisplayComponent levelRow (&node, *node.level);
    window.addAndMakeVisible (view);
    window.addAndMakeVisible (shapeRow);
    window.addAndMakeVisible (levelRow);
    shapeRow.setBounds (260, 0, 300, 35);
    levelRow.setBounds (260, 40, 300, 35);
    window.setBounds (40, 40, 600, 260);
    window.addToDesktop (0);
    window.setVisible (true);
    ASSERT_TRUE (pumpUntil ([&]
                            { return window.isShowing(); }));

    // A mapper driven by host automation changes node parameters on the audio thread.
    auto allocations = -1;
    // join() means the stored count can be read safely and all three changes are done before the
    // views are pumped.
    std::thread ([&]
                 {
                     qelo::test::AllocationCounter counter;
                     compressor.threshold->setValueNotifyingHost (0.25f);
                     node.shape->setValueNotifyingHost (1.0f);
                     node.level->setValueNotifyingHost (0.875f);
                     allocations = counter.count(); })
        .join();

    EXPECT_EQ (allocations, 0);
    // A normalised 1.0 on a four-choice parameter selects the last choice, so the fourth button
    // lights once the row catches up on the message thread.
    EXPECT_TRUE (pumpUntil ([&]
                            { return shapeRow.buttons[3]->getToggleState(); }));
    // The label is compared with the parameter's own text, so the test does not depend on how
    // 0.875 is formatted.
    EXPECT_TRUE (pumpUntil ([&]
                            { return levelRow.valueLabel.getText() == node.level->getCurrentValueAsText(); }));
    // Takes the window off the desktop while its child views still exist.
    window.removeFromDesktop();
}
} // namespace
