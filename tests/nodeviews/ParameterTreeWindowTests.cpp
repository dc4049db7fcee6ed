#include "NodeViewTestSupport.h"
#include "TreeTestNodes.h"

#include <TestHelpers.h>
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

/** Moves the X pointer to a point of the screen and clicks there, as a user does. */
bool clickAt (juce::Point<int> screenPoint)
{
    juce::ChildProcess xdotool;
    const juce::StringArray command { "xdotool", "mousemove", "--sync", juce::String (screenPoint.x), juce::String (screenPoint.y),
                                      "click", "1" };

    if (! xdotool.start (command) || ! xdotool.waitForProcessToFinish (10000))
        return false;

    return xdotool.getExitCode() == 0;
}

/** The editor in a real window on the display. */
struct EditorWindow
{
    explicit EditorWindow (juce::AudioProcessor& processor)
        : editor (processor)
    {
        editor.setTopLeftPosition (40, 40);
        editor.addToDesktop (0);
        editor.setVisible (true);
        editor.toFront (true);
    }

    ~EditorWindow() { editor.removeFromDesktop(); }

    bool isShown()
    {
        return pumpUntil ([this]
                          { return editor.isShowing() && editor.getPeer() != nullptr && editor.getScreenPosition() == juce::Point<int> (40, 40); }) &&
               nodeviewtest::waitForRows (editor.tree, 6);
    }

    ParameterTreeAudioProcessorEditor editor;
};

TEST (ParameterTreeWindow, ClicksOnButtonsAndSaveBoxesReachTheNode)
{
    if (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isEmpty())
        GTEST_SKIP() << "no display (scripts/test.sh runs the tests under Xvfb)";

    nodeviewtest::ignoreXErrors();
    TreeNode node;
    EditorWindow window (node);
    ASSERT_TRUE (window.isShown());
    qelo::test::pumpMessages (100); // let the window map before the pointer arrives

    auto* shapeRow = dynamic_cast<ParameterTreeItems::ParameterButtonsComponent*> (rowComponent (window.editor.tree, 2));
    ASSERT_NE (shapeRow, nullptr);

    // A click on "Saw" selects the third shape and lights its button.
    ASSERT_TRUE (clickAt (shapeRow->buttons[2]->getScreenBounds().getCentre()));
    EXPECT_TRUE (pumpUntil ([&]
                            { return node.shape->getIndex() == 2; }));
    EXPECT_TRUE (shapeRow->buttons[2]->getToggleState());
    EXPECT_FALSE (shapeRow->buttons[0]->getToggleState());

    // A click on a row's check box marks that parameter, and only that one, to be saved.
    auto* amountRow = dynamic_cast<ParameterTreeItems::ParameterSliderComponent*> (rowComponent (window.editor.tree, 0));
    ASSERT_NE (amountRow, nullptr);
    ASSERT_TRUE (clickAt (amountRow->saveToggle.getScreenBounds().getCentre()));
    EXPECT_TRUE (pumpUntil ([&]
                            { return node.saveFlag (0); }));
    EXPECT_FALSE (node.saveFlag (2));

    // A click on the slider's left end sets the lowest amount.
    const auto sliderArea = amountRow->slider.getScreenBounds();
    ASSERT_TRUE (clickAt ({ sliderArea.getX() + 2, sliderArea.getCentreY() }));
    EXPECT_TRUE (pumpUntil ([&]
                            { return node.amount->get() < 1.0f; }))
        << node.amount->get();
}

TEST (ParameterTreeWindow, ChangesOnAnotherThreadAllocateNothingThereAndReachTheShownViews)
{
    if (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isEmpty())
        GTEST_SKIP() << "no display (scripts/test.sh runs the tests under Xvfb)";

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
    std::thread ([&]
                 {
                     qelo::test::AllocationCounter counter;
                     compressor.threshold->setValueNotifyingHost (0.25f);
                     node.shape->setValueNotifyingHost (1.0f);
                     node.level->setValueNotifyingHost (0.875f);
                     allocations = counter.count(); })
        .join();

    EXPECT_EQ (allocations, 0);
    EXPECT_TRUE (pumpUntil ([&]
                            { return shapeRow.buttons[3]->getToggleState(); }));
    EXPECT_TRUE (pumpUntil ([&]
                            { return levelRow.valueLabel.getText() == node.level->getCurrentValueAsText(); }));
    window.removeFromDesktop();
}
} // namespace
