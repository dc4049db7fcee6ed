/*
 * Checks the parameter tree editor, in which each parameter of a node becomes a row whose
 * component depends on the kind of parameter: slider, step buttons, combo box or text display.
 * Rows are made either by the editor's tree, which builds its row components as messages are
 * pumped, or directly from a node and one of its parameters. The tests cover each row's looks, row
 * updates from clicks and from other threads, each row's save box and the node's three-state box
 * over all its flags, row layout at many sizes, custom node views as the first row, processors
 * that are not nodes, broken parameters, and the collection of node names. Changes arrive
 * asynchronously, so most checks wait with pumpUntil rather than reading state at once.
 */
#include "NodeViewTestSupport.h"
#include "TreeTestNodes.h"

#include <StubAudioProcessor.h>
#include <TestHelpers.h>
#include <nodeviews/CompressorView.h>
#include <nodeviews/ParameterTreeAudioProcessorEditor.h>
#include <nodeviews/VolumeMeterEditor.h>
#include <nodeviews/items/ParameterButtonsComponent.h>
#include <nodeviews/items/ParameterComboComponent.h>
#include <nodeviews/items/ParameterSliderComponent.h>
#include <nodeviews/items/ParameterTextDisplayComponent.h>
#include <nodeviews/items/ProcessorComponent.h>
#include <nodeviews/items/ProcessorItem.h>
#include <rider/Rider.h>
#include <tqfx/Compressor.h>
#include <tqfx/Graph.h>
#include <tqfx/VolumeMeter.h>

#include <gtest/gtest.h>

#include <limits>
#include <thread>

namespace
{
using namespace ParameterTreeItems;
using nodeviewtest::rowComponent;
using nodeviewtest::ScopedNodeViews;
using nodeviewtest::TreeNode;
using qelo::test::pumpUntil;

juce::StringArray buttonTexts (ParameterButtonsComponent& row)
{
    juce::StringArray texts;
    for (auto* b : row.buttons)
        texts.add (b->getButtonText());
    return texts;
}

// Returns the first lit button, or -1 when none is lit, so a row that lights no button for a bad
// value can be told apart.
int litButton (ParameterButtonsComponent& row)
{
    for (int i = 0; i < row.buttons.size(); ++i)
        if (row.buttons[i]->getToggleState())
            return i;
    return -1;
}

/** Sets a parameter from another thread, as automation through a mapper does. */
void setFromAnotherThread (juce::AudioProcessorParameter& parameter, float normalisedValue)
{
    // The thread is joined before returning, so the parameter has changed by then, but any row
    // update still has to reach the message thread, which the caller's pumpUntil pumps.
    std::thread ([&]
                 { parameter.setValueNotifyingHost (normalisedValue); })
        .join();
}

//==============================================================================
TEST (ParameterTree, EachRowSuitsItsParameter)
{
    ScopedNodeViews views;
    TreeNode node;
    ParameterTreeAudioProcessorEditor editor (node);
    // Six parameter rows plus a seventh, which the table below expects to give no component.
    ASSERT_TRUE (nodeviewtest::waitForRows (editor.tree, 7));

    enum Kind
    {
        slider,
        buttons,
        combo,
        text,
        none
    };

    // Each entry gives a row's expected component kind, labels, whether it has a save box, its
    // step texts and its current step; the Level row is shown as text and has no save box.
    const struct
    {
        Kind kind;
        const char* name;
        const char* id;
        const char* unit;
        bool saveBox;
        juce::StringArray steps; // button or list texts
        int current;             // lit button or selected list entry
    } rows[] = {
        { slider, "Amount", "amount", "ms", true, {}, -1 },
        { buttons, "Enabled", "enabled", "", true, { "Off", "On" }, 0 },
        { buttons, "Shape", "shape", "", true, { "Sine", "Square", "Saw", "Noise" }, 0 },
        { combo, "Colour", "colour", "", true, { "Red", "Green", "Blue", "White", "Pink" }, 2 },
        { text, "Level", "level", "", false, {}, -1 },
        { buttons, "Steps", "steps", "", true, { "1", "2", "3", "4" }, 1 },
        { none, nullptr, nullptr, nullptr, false, {}, -1 },
    };

    for (int r = 0; r < (int) std::size (rows); ++r)
    {
        const auto& expected = rows[r];
        SCOPED_TRACE (testing::Message() << "row " << r);
        auto* component = rowComponent (editor.tree, r);

        if (expected.kind == none)
        {
            EXPECT_EQ (component, nullptr);
            continue;
        }

        // Every kind of row derives from ParameterComponent, so the shared labels, save box and
        // 35-pixel height are checked once before the kind's own checks.
        auto* row = dynamic_cast<ParameterComponent*> (component);
        ASSERT_NE (row, nullptr);
        EXPECT_EQ (row->nameLabel.getText(), expected.name);
        EXPECT_EQ (row->idLabel.getText(), expected.id);
        EXPECT_EQ (row->unitLabel.getText(), expected.unit);
        EXPECT_EQ (row->idLabel.findColour (juce::Label::textColourId), juce::Colour (0xffaaaaaa));
        EXPECT_EQ (row->nameLabel.getFont().getHeight(), 12.0f);
        EXPECT_EQ (row->saveToggle.isVisible(), expected.saveBox);
        EXPECT_EQ (row->getHeight(), 35);

        switch (expected.kind)
        {
            case slider:
            {
                auto* s = dynamic_cast<ParameterSliderComponent*> (row);
                ASSERT_NE (s, nullptr);
                EXPECT_EQ (s->slider.getValue(), 5.0);
                EXPECT_EQ (s->slider.getTextBoxPosition(), juce::Slider::TextBoxRight);
                EXPECT_TRUE (s->slider.isTextBoxEditable());
                EXPECT_EQ (s->slider.getTextBoxWidth(), 100);
                EXPECT_FALSE (s->slider.isScrollWheelEnabled());
                break;
            }
            case buttons:
            {
                auto* b = dynamic_cast<ParameterButtonsComponent*> (row);
                ASSERT_NE (b, nullptr);
                EXPECT_EQ (buttonTexts (*b), expected.steps);
                EXPECT_EQ (litButton (*b), expected.current);

                // Inner edges are joined so the buttons read as one bar: the first has no left
                // neighbour and the last has no right one.
                const auto last = b->buttons.size() - 1;
                for (int i = 0; i <= last; ++i)
                {
                    EXPECT_EQ (b->buttons[i]->isConnectedOnLeft(), i > 0);
                    EXPECT_EQ (b->buttons[i]->isConnectedOnRight(), i < last);
                }
                break;
            }
            case combo:
            {
                auto* c = dynamic_cast<ParameterComboComponent*> (row);
                ASSERT_NE (c, nullptr);
                ASSERT_EQ (c->comboBox.getNumItems(), expected.steps.size());
                for (int i = 0; i < expected.steps.size(); ++i)
                    EXPECT_EQ (c->comboBox.getItemText (i), expected.steps[i]);
                EXPECT_EQ (c->comboBox.getSelectedItemIndex(), expected.current);
                break;
            }
            case text:
            {
                auto* t = dynamic_cast<ParameterTextDisplayComponent*> (row);
                ASSERT_NE (t, nullptr);
                EXPECT_EQ (t->valueLabel.getText(), node.level->getCurrentValueAsText());
                EXPECT_EQ (t->valueLabel.findColour (juce::Label::outlineColourId), juce::Colour (0xff808080));
                break;
            }
            case none:
                break;
        }
    }
}

TEST (ParameterTree, ButtonsSetTheirStepAndFollowTheParameterFromAnyThread)
{
    TreeNode node;
    // These rows are built directly, with no tree, so they can be clicked and driven one at a
    // time.
    ParameterButtonsComponent enabledRow (&node, *node.enabled);
    ParameterButtonsComponent steps (&node, *node.steps);
    ParameterTextDisplayComponent meter (&node, *node.level);

    // A click sets the step's value; clicking the lit button keeps it lit.
    for (const auto click : { 1, 1, 0 })
    {
        enabledRow.buttons[click]->triggerClick();
        ASSERT_TRUE (pumpUntil ([&]
                                { return litButton (enabledRow) == click; }));
        EXPECT_EQ (node.enabled->get(), click == 1);
    }

    steps.buttons[3]->triggerClick();
    ASSERT_TRUE (pumpUntil ([&]
                            { return litButton (steps) == 3; }));
    // Button 3 of "1" to "4" sets the step value to 4.
    EXPECT_EQ (node.steps->get(), 4);

    // Changes made on another thread reach the rows through the message thread.
    setFromAnotherThread (*node.steps, node.steps->convertTo0to1 (1.0f));
    setFromAnotherThread (*node.level, 0.75f);
    EXPECT_TRUE (pumpUntil ([&]
                            { return litButton (steps) == 0; }));
    EXPECT_TRUE (pumpUntil ([&]
                            { return meter.valueLabel.getText() == node.level->getCurrentValueAsText(); }));

    // A value that is not a number lights no button.
    node.enabled->setValueNotifyingHost (std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ (litButton (enabledRow), -1);
}

TEST (ParameterTree, SaveBoxesAreBoundToTheNodesSaveFlags)
{
    TreeNode node;
    ParameterSliderComponent row (&node, *node.amount);
    // Every save flag starts off, so the click below is the only thing that can set flag 0.
    ASSERT_FALSE (node.saveFlag (0));

    row.saveToggle.triggerClick();
    ASSERT_TRUE (pumpUntil ([&]
                            { return node.saveFlag (0); }));
    // The click changes only the flag of the row's own parameter.
    EXPECT_FALSE (node.saveFlag (1));

    // getParameterSaveFlag gives writable access, so the flag is changed from outside the row, and
    // the toggle must follow it after pumping.
    node.getParameterSaveFlag (0) = false;
    EXPECT_TRUE (pumpUntil ([&]
                            { return ! row.saveToggle.getToggleState(); }));

    node.getParameterSaveFlag (0) = true;
    EXPECT_TRUE (pumpUntil ([&]
                            { return row.saveToggle.getToggleState(); }));
}

TEST (ParameterTree, NodeBoxShowsAllSaveFlagsInThreeStates)
{
    TreeNode node;
    const auto numFlags = node.getParameters().size();
    auto allFlags = [&] (bool on)
    {
        for (int i = 0; i < numFlags; ++i)
            if (node.saveFlag (i) != on)
                return false;
        return true;
    };

    // With one flag on out of several, the node's box starts in state 1 (mixed), ticked but drawn
    // at alpha 76 of 255.
    node.getParameterSaveFlag (2) = true;
    Processor item (&node);
    auto component = item.createItemComponent();
    auto* processorRow = dynamic_cast<ProcessorComponent*> (component.get());
    ASSERT_NE (processorRow, nullptr);
    auto& box = processorRow->checkBox;

    EXPECT_EQ (processorRow->nameLabel.getText(), "treeNode");
    EXPECT_TRUE (box.isVisible());
    EXPECT_EQ (box.getState(), 1);
    EXPECT_TRUE (box.getToggleState());
    EXPECT_EQ (box.findColour (juce::ToggleButton::tickColourId).getAlpha(), 76);

    auto changes = 0;
    box.onTriStateChange = [&]
    { ++changes; };

    // Clicking a mixed box turns every flag on and shows state 2 at full alpha; the click after
    // that turns every flag off.
    box.triggerClick(); // mixed: everything on
    ASSERT_TRUE (pumpUntil ([&]
                            { return box.getState() == 2; }));
    EXPECT_TRUE (allFlags (true));
    EXPECT_EQ (box.findColour (juce::ToggleButton::tickColourId).getAlpha(), 255);

    box.triggerClick(); // on: everything off
    ASSERT_TRUE (pumpUntil ([&]
                            { return box.getState() == 0; }));
    EXPECT_TRUE (allFlags (false));
    EXPECT_FALSE (box.getToggleState());
    EXPECT_GE (changes, 2);

    // A single flag set from outside brings the box back to mixed.
    node.getParameterSaveFlag (5) = true; // from elsewhere
    EXPECT_TRUE (pumpUntil ([&]
                            { return box.getState() == 1; }));

    // At 15 pixels wide the box takes the whole row and the name label is left with no width.
    processorRow->setSize (15, 20);
    EXPECT_EQ (box.getBounds(), juce::Rectangle<int> (0, 0, 15, 20));
    EXPECT_EQ (processorRow->nameLabel.getWidth(), 0);
}

TEST (ParameterTree, RowsShareTheirWidthAndANarrowRowGivesWayToBoxAndUnit)
{
    TreeNode node;
    ParameterButtonsComponent row (&node, *node.shape);

    // The save toggle keeps 22 pixels at the right and the unit label 50 to its left; the four
    // buttons share what remains in whole pixels: at 600, (600 - 72) / 4 = 132; at 202, 130 / 4 =
    // 32 with 2 pixels left over; at 60, the unit shrinks to the remaining 38 and the buttons get
    // none; at 15, the toggle shrinks to 15 and the unit to 0.
    const struct
    {
        int width, height;
        juce::Rectangle<int> toggle, unit;
        int buttonWidth;
    } cases[] = {
        { 600, 35, { 578, 15, 22, 20 }, { 528, 15, 50, 20 }, 132 },
        { 202, 35, { 180, 15, 22, 20 }, { 130, 15, 50, 20 }, 32 }, // 2 pixels of remainder stay free
        { 60, 35, { 38, 15, 22, 20 }, { 0, 15, 38, 20 }, 0 },
        { 15, 35, { 0, 15, 15, 20 }, { 0, 15, 0, 20 }, 0 },
        { 100, 10, { 78, 10, 22, 0 }, { 28, 10, 50, 0 }, 7 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.width << " x " << c.height);
        row.setSize (c.width, c.height);
        // The top strip holding name and id is at most 15 high; at 10 pixels it takes the whole
        // row, leaving the toggle, unit and buttons with no height.
        const auto top = juce::jmin (c.height, 15);

        EXPECT_EQ (row.nameLabel.getBounds(), juce::Rectangle<int> (0, 0, c.width, top));
        EXPECT_EQ (row.idLabel.getBounds(), row.nameLabel.getBounds());
        EXPECT_EQ (row.saveToggle.getBounds(), c.toggle);
        EXPECT_EQ (row.unitLabel.getBounds(), c.unit);

        for (int i = 0; i < row.buttons.size(); ++i)
            EXPECT_EQ (row.buttons[i]->getBounds(), juce::Rectangle<int> (i * c.buttonWidth, top, c.buttonWidth, c.height - top)) << i;
    }
}

TEST (ParameterTree, NodesReturnTheirViewsAndEditorsOnceTheViewsAreInstalled)
{
    tqfx::Compressor compressor;
    tqfx::VolumeMeter meter;
    // Each of the three processors is a separate object whose views and editor are checked without
    // the views installed and then with them.
    tqfx::Rider rider;

    {
        // Without the drawing layer: no custom views, the generic editor.
        EXPECT_EQ (compressor.createView(), nullptr);
        EXPECT_EQ (meter.createView(), nullptr);
        // The editor is owned and deleted here, before the views are installed below.
        std::unique_ptr<juce::AudioProcessorEditor> editor (rider.createEditor());
        EXPECT_NE (dynamic_cast<juce::GenericAudioProcessorEditor*> (editor.get()), nullptr);
    }

    // From here until the end of the test, nodes build custom views and the tree editor.
    ScopedNodeViews views;
    EXPECT_NE (dynamic_cast<tqfx::CompressorView*> (compressor.createView().get()), nullptr);
    EXPECT_NE (dynamic_cast<tqfx::VolumeMeterEditor*> (meter.createView().get()), nullptr);

    std::unique_ptr<juce::AudioProcessorEditor> editor (rider.createEditor());
    auto* treeEditor = dynamic_cast<ParameterTreeAudioProcessorEditor*> (editor.get());
    ASSERT_NE (treeEditor, nullptr);
    // The tree editor opens at 600 x 400 with the tree filling it.
    EXPECT_EQ (treeEditor->getBounds(), juce::Rectangle<int> (0, 0, 600, 400));
    EXPECT_EQ (treeEditor->tree.getBounds(), treeEditor->getLocalBounds());
    EXPECT_EQ (treeEditor->tree.getName(), "");

    // The rider has no custom view: its first row is its first parameter.
    ASSERT_TRUE (nodeviewtest::waitForRows (treeEditor->tree, 3));
    auto* first = dynamic_cast<ParameterComponent*> (rowComponent (treeEditor->tree, 0));
    ASSERT_NE (first, nullptr);
    EXPECT_EQ (first->idLabel.getText(), "targetLevel");
    nodeviewtest::saveSnapshots (*treeEditor, "rider-parameter-tree");
}

TEST (ParameterTree, ANodesCustomViewIsTheFirstRowAtItsOwnHeight)
{
    ScopedNodeViews views;
    tqfx::Compressor compressor;
    tqfx::VolumeMeter meter;

    const struct
    {
        juce::AudioProcessor* node;
        const char* name;
        int viewHeight;
        std::function<bool (juce::Component*)> isItsView;
    } cases[] = {
        { &compressor, "compressor", 250, [] (juce::Component* c)
          { return dynamic_cast<tqfx::CompressorView*> (c) != nullptr; } },
        { &meter, "volume-meter", 55, [] (juce::Component* c)
          { return dynamic_cast<tqfx::VolumeMeterEditor*> (c) != nullptr; } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Each node gets its own editor, so the rows and the reopen below do not carry over from
        // one case to the next.
        ParameterTreeAudioProcessorEditor editor (*c.node);
        ASSERT_TRUE (nodeviewtest::waitForRows (editor.tree, 2));

        // The first pass checks the rows as first built; the second closes and reopens the root
        // and checks them again.
        for (const auto reopen : { false, true })
        {
            if (reopen)
            {
                // Closing and opening builds the rows anew, the view with them.
                editor.tree.getRootItem()->setOpen (false);
                editor.tree.getRootItem()->setOpen (true);
                ASSERT_TRUE (pumpUntil ([&]
                                        { return c.isItsView (rowComponent (editor.tree, 0)); }));
            }

            auto* view = rowComponent (editor.tree, 0);
            EXPECT_TRUE (c.isItsView (view));
            // The first row takes the custom view's height, 250 for the compressor and 55 for the
            // meter, both on the tree item and on the view itself.
            EXPECT_EQ (editor.tree.getItemOnRow (0)->getItemHeight(), c.viewHeight);
            ASSERT_NE (view, nullptr);
            EXPECT_EQ (view->getHeight(), c.viewHeight);
            // The custom view adds one row ahead of one row per parameter, and the second row is a
            // plain parameter row.
            EXPECT_EQ (editor.tree.getNumRowsInTree(), c.node->getParameters().size() + 1);
            EXPECT_NE (dynamic_cast<ParameterComponent*> (rowComponent (editor.tree, 1)), nullptr);
        }

        nodeviewtest::saveSnapshots (editor, juce::String (c.name) + "-parameter-tree");
    }
}

/** A processor that is not a processing node, like a plug-in's own. */
class HostProcessor : public qelo::test::StubAudioProcessor
{
public:
    HostProcessor()
        : StubAudioProcessor ("host")
    {
        // One float parameter, so the editor shows a single slider row.
        addParameter (new juce::AudioParameterFloat ({ "volume", 1 }, "Volume", 0.0f, 1.0f, 0.5f));
    }
};

TEST (ParameterTree, AProcessorThatIsNoNodeShowsItsParametersWithoutSaveBoxes)
{
    HostProcessor host;
    ParameterTreeAudioProcessorEditor editor (host);
    ASSERT_TRUE (nodeviewtest::waitForRows (editor.tree, 1));

    auto* row = dynamic_cast<ParameterSliderComponent*> (rowComponent (editor.tree, 0));
    ASSERT_NE (row, nullptr);
    EXPECT_FALSE (row->saveToggle.isVisible());

    // A node row for a processor that is not a node shows the name, but its three-state box is
    // hidden and stays at 0.
    ProcessorComponent processorRow (&host);
    EXPECT_EQ (processorRow.nameLabel.getText(), "host");
    EXPECT_FALSE (processorRow.checkBox.isVisible());
    EXPECT_EQ (processorRow.checkBox.getState(), 0);
}

/** A node whose parameters have empty ranges or values that are not numbers. */
class BrokenNode : public tqfx::Processor
{
public:
    BrokenNode()
        : tqfx::Processor (1, 1)
    {
        // The empty float and int ranges hold one value each, 1 and 2.
        addParameter (emptyFloat = new juce::AudioParameterFloat ({ "emptyFloat", 1 }, "Empty", { 1.0f, 1.0f }, 1.0f));
        addParameter (emptyInt = new juce::AudioParameterInt ({ "emptyInt", 1 }, "Empty Steps", 2, 2, 2));
        addParameter (nanFloat = new juce::AudioParameterFloat ({ "nanFloat", 1 }, "Not A Number", { 0.0f, 1.0f }, 0.5f));
        addParameter (nanBool = new juce::AudioParameterBool ({ "nanBool", 1 }, "Not A Switch", false));
        addParameter (nanMeter = new juce::AudioParameterFloat ({ "nanMeter", 1 }, "Broken Meter", { 0.0f, 1.0f }, 0.5f,
                                                                juce::AudioParameterFloatAttributes().withCategory (juce::AudioProcessorParameter::inputMeter)));

        // These three are given NaN through setValue, which sets the value without notifying the
        // host.
        for (auto* p : { (juce::AudioProcessorParameter*) nanFloat, (juce::AudioProcessorParameter*) nanBool, (juce::AudioProcessorParameter*) nanMeter })
            p->setValue (std::numeric_limits<float>::quiet_NaN());
    }

    void prepareToPlay (double, int) override {}
    void reset() override {}
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
    using tqfx::Processor::processBlock;

    juce::AudioParameterFloat *emptyFloat, *nanFloat, *nanMeter;
    juce::AudioParameterInt* emptyInt;
    juce::AudioParameterBool* nanBool;
};

TEST (ParameterTree, BrokenParametersAndNodesShowWithoutCrashing)
{
    ScopedNodeViews views;

    BrokenNode broken;

    // A slider must not take NaN: JUCE's would post itself the same change for ever, and the
    // message loop below would never return.
    {
        // Built directly and then destroyed before the tree editor pumps messages, so a NaN taken
        // by the slider would be seen here and would not hang the loop below.
        ParameterSliderComponent nanRow (&broken, *broken.nanFloat);
        ASSERT_EQ (nanRow.slider.getValue(), 0.0);
    }

    ParameterTreeAudioProcessorEditor brokenEditor (broken);
    ASSERT_TRUE (nodeviewtest::waitForRows (brokenEditor.tree, 5));
    // Painting at 2x runs every broken row's drawing code as well.
    nodeviewtest::render (brokenEditor, 2.0f);

    auto* emptySteps = dynamic_cast<ParameterButtonsComponent*> (rowComponent (brokenEditor.tree, 1));
    ASSERT_NE (emptySteps, nullptr);
    // The empty int range gives one button, for its only value 2, and it is lit.
    EXPECT_EQ (buttonTexts (*emptySteps), juce::StringArray ("2"));
    EXPECT_EQ (litButton (*emptySteps), 0);

    auto* nanSlider = dynamic_cast<ParameterSliderComponent*> (rowComponent (brokenEditor.tree, 2));
    ASSERT_NE (nanSlider, nullptr);
    EXPECT_EQ (nanSlider->slider.getValue(), 0.0);

    auto* nanSwitch = dynamic_cast<ParameterButtonsComponent*> (rowComponent (brokenEditor.tree, 3));
    ASSERT_NE (nanSwitch, nullptr);
    // The NaN switch lights neither of its buttons.
    EXPECT_EQ (litButton (*nanSwitch), -1);

    auto* nanMeter = dynamic_cast<ParameterTextDisplayComponent*> (rowComponent (brokenEditor.tree, 4));
    ASSERT_NE (nanMeter, nullptr);
    // The NaN meter parameter is shown as text, and like the Level row it has no save box.
    EXPECT_FALSE (nanMeter->saveToggle.isVisible());

    // A slider moved on an empty range leaves the parameter at the range's one value.
    auto* emptySlider = dynamic_cast<ParameterSliderComponent*> (rowComponent (brokenEditor.tree, 0));
    ASSERT_NE (emptySlider, nullptr);
    emptySlider->slider.setValue (3.0, juce::sendNotificationSync);
    // Setting the slider to 3, outside the range, still leaves the parameter at 1.
    EXPECT_EQ (broken.emptyFloat->get(), 1.0f);
    nodeviewtest::saveSnapshots (brokenEditor, "broken-parameter-tree");

    // A meter with an empty display range shows its error look as the first row.
    tqfx::VolumeMeter meter;
    // Setting the display minimum and maximum to the same value, 0.5, leaves the meter with an
    // empty range.
    meter.min->setValueNotifyingHost (meter.min->convertTo0to1 (0.5f));
    meter.max->setValueNotifyingHost (meter.max->convertTo0to1 (0.5f));
    ParameterTreeAudioProcessorEditor meterEditor (meter);
    ASSERT_TRUE (nodeviewtest::waitForRows (meterEditor.tree, 2));

    auto* view = rowComponent (meterEditor.tree, 0);
    ASSERT_NE (view, nullptr);
    const auto image = nodeviewtest::render (meterEditor);
    const auto centre = meterEditor.getLocalPoint (view, view->getLocalBounds().getCentre());
    // Samples 50 pixels left of the view's centre, 5 pixels from the editor's top, in editor
    // coordinates, where the error colour must show.
    EXPECT_EQ (image.getPixelAt (centre.x - 50, 5), juce::Colour (0xff8b0000));
}

TEST (ParameterTree, CollectsTheDistinctNodeNamesParentsFirst)
{
    tqfx::Graph graph;
    graph.setName ("graph");

    // The names repeat "inputMeter" and differ only in case for "comp" and "Comp", so the result
    // shows both dropping of exact duplicates and case-sensitive matching.
    for (const auto* name : { "inputMeter", "comp", "inputMeter", "Comp" })
    {
        auto* node = new nodeviewtest::TreeNode();
        node->setName (name);
        graph.addProcessor (node);
    }

    juce::StringArray names;
    graph.visitProcessors ([&] (tqfx::Processor& node)
                           { collectNodeNames (names, node); });
    // The graph's own name comes first, followed by the others in the order they were added.
    EXPECT_EQ (names, juce::StringArray ({ "graph", "inputMeter", "comp", "Comp" }));
}

TEST (ParameterTree, Snapshots)
{
    TreeNode node;
    // Flags 0 and 3 are set, so the snapshot shows ticked save boxes and a mixed node box.
    node.getParameterSaveFlag (0) = true;
    node.getParameterSaveFlag (3) = true;
    ParameterTreeAudioProcessorEditor editor (node);
    ASSERT_TRUE (nodeviewtest::waitForRows (editor.tree, 7));
    nodeviewtest::saveSnapshots (editor, "parameter-tree");
}
} // namespace
