/*
 * Tests tqfx::Processor's saved state on ParameterNode and on nested tqfx::Graph. loadStateXml
 * reads Parameter children by id into the matching parameters and sets their save flags.
 * createStateXml writes only flagged parameters, in parameter order, under a Processor element
 * that carries the processor's name. Also covered are a filter that skips parameters, listener
 * notification on load, tag propagation and parent-first visiting through nested graphs, and the
 * stereo-only bus rules.
 */
#include "TestNodes.h"

#include <tqfx/Graph.h>

#include <gtest/gtest.h>

using qelo::test::ParameterNode;

namespace
{
// Collects each child's id attribute in document order, so save order can be compared.
juce::StringArray childIds (const juce::XmlElement& element)
{
    juce::StringArray ids;
    for (auto* child : element.getChildIterator())
        ids.add (child->getStringAttribute ("id"));
    return ids;
}
} // namespace

TEST (ProcessorStateXml, NoSavedParameterGivesNull)
{
    ParameterNode node;
    // With no save flag set there is nothing to save, so no element is made.
    EXPECT_EQ (node.createStateXml(), nullptr);
}

TEST (ProcessorStateXml, LoadFlagsExactlyTheNamedParametersAndSavesTheirTexts)
{
    ParameterNode node;
    node.setName ("eqBand[0]");

    juce::XmlElement element ("Processor");
    // Children in reverse parameter order: the save must still follow parameter order.
    auto* a = element.createNewChildElement ("Parameter");
    a->setAttribute ("id", "mode");
    a->setAttribute ("value", "RMS");
    auto* b = element.createNewChildElement ("Parameter");
    b->setAttribute ("id", "gain");
    b->setAttribute ("value", "-6.02");

    // With an empty filter, both named parameters load.
    node.loadStateXml (element, {});

    // The text RMS loads as choice index 1, and -6.02 loads as a value of about 0.5.
    EXPECT_EQ (node.mode->getIndex(), 1);
    EXPECT_NEAR (node.gain->get(), 0.5f, 1.0e-3f);
    // Parameters not named in the element stay unflagged.
    EXPECT_FALSE ((bool) node.getParameterSaveFlag (node.enabled).getValue());
    EXPECT_FALSE ((bool) node.getParameterSaveFlag (node.amount).getValue());

    auto saved = node.createStateXml();
    ASSERT_NE (saved, nullptr);
    EXPECT_EQ (saved->getTagName(), "Processor");
    EXPECT_EQ (saved->getStringAttribute ("name"), "eqBand[0]");
    // Saved children follow parameter order (gain before mode), not the order in which they were
    // loaded.
    EXPECT_EQ (childIds (*saved), juce::StringArray ({ "gain", "mode" }));
    // The saved value is the parameter's text, matching the text that was loaded.
    EXPECT_EQ (saved->getChildElement (0)->getStringAttribute ("value"), "-6.02");
    EXPECT_EQ (saved->getChildElement (1)->getStringAttribute ("value"), "RMS");

    // What was saved loads back into a fresh node to the same values and flags.
    ParameterNode other;
    other.setName ("eqBand[0]");
    other.loadStateXml (*saved, {});
    EXPECT_EQ (other.gain->get(), node.gain->get());
    EXPECT_EQ (other.mode->getIndex(), 1);
    // Round trip: the second save is the same XML text as the first.
    EXPECT_EQ (other.createStateXml()->toString(), saved->toString());
}

TEST (ProcessorStateXml, FilterLeavesRejectedParametersUntouched)
{
    ParameterNode node;
    node.getParameterSaveFlag (node.amount) = true;
    *node.amount = 7.0f;

    juce::XmlElement element ("Processor");
    for (auto [id, value] : { std::pair { "amount", "2" }, std::pair { "enabled", "Off" } })
    {
        auto* child = element.createNewChildElement ("Parameter");
        child->setAttribute ("id", id);
        child->setAttribute ("value", value);
    }

    // The filter returns false for amount, so that child is skipped and amount keeps both its
    // value 7 and its flag.
    node.loadStateXml (element, [&] (juce::AudioProcessorParameter* p)
                       { return p != node.amount; });

    EXPECT_FLOAT_EQ (node.amount->get(), 7.0f);
    EXPECT_TRUE ((bool) node.getParameterSaveFlag (node.amount).getValue());
    EXPECT_FALSE (node.enabled->get());
    // enabled, which the filter accepts, loads Off and is flagged.
    EXPECT_TRUE ((bool) node.getParameterSaveFlag (node.enabled).getValue());
}

TEST (ProcessorStateXml, FirstOfDuplicateIdsWinsAndUnknownIdsAreIgnored)
{
    ParameterNode node;
    const auto xml = juce::parseXML (R"(<Processor name="x">
        <Parameter id="amount" value="3"/>
        <Parameter id="amount" value="9"/>
        <Other id="nothing" value="1"/>
        <Parameter id="enabled"/>
      </Processor>)");
    ASSERT_NE (xml, nullptr);

    node.loadStateXml (*xml, {});

    // The first amount child, 3, wins over the later 9; the Other element is not a Parameter and
    // is ignored.
    EXPECT_FLOAT_EQ (node.amount->get(), 3.0f);
    // A missing "value" reads as empty text; the parameter is still flagged.
    EXPECT_TRUE ((bool) node.getParameterSaveFlag (node.enabled).getValue());
    // Saved in parameter order, with enabled before amount.
    EXPECT_EQ (childIds (*node.createStateXml()), juce::StringArray ({ "enabled", "amount" }));
}

TEST (ProcessorStateXml, LoadNotifiesParameterListenersWithTheNormalisedValue)
{
    ParameterNode node;

    struct Listener : juce::AudioProcessorParameter::Listener
    {
        void parameterValueChanged (int, float v) override { values.add (v); }
        void parameterGestureChanged (int, bool) override {}
        juce::Array<float> values;
    } listener;

    node.amount->addListener (&listener);

    const auto xml = juce::parseXML (R"(<Processor name="x"><Parameter id="amount" value="2.5"/></Processor>)");
    node.loadStateXml (*xml, {});

    ASSERT_EQ (listener.values.size(), 1);
    // One notification, carrying the normalised value 0.25 for the text 2.5.
    EXPECT_FLOAT_EQ (listener.values[0], 0.25f);
    node.amount->removeListener (&listener);
}

TEST (ProcessorTree, TagAndVisitReachEveryDepthParentFirst)
{
    tqfx::Graph top;
    top.setName ("top");
    auto* inner = new tqfx::Graph();
    inner->setName ("inner");
    auto* a = new ParameterNode();
    a->setName ("a");
    auto* b = new ParameterNode();
    b->setName ("b");
    auto* c = new ParameterNode();
    c->setName ("c");

    inner->addProcessor (b);
    inner->addProcessor (c);
    top.addProcessor (a);
    top.addProcessor (inner);

    // Setting the tag on the top graph reaches every processor at every depth, as the visitor
    // checks.
    top.setTag ("Tone");

    juce::StringArray visited;
    top.visitProcessors ([&] (tqfx::Processor& p)
                         {
                             visited.add (p.getName());
                             EXPECT_EQ (p.getTag(), "Tone"); });
    // Parent first and depth first: inner is visited before its own children b and c.
    EXPECT_EQ (visited, juce::StringArray ({ "top", "a", "inner", "b", "c" }));

    // An empty function is called rather than skipped, so it throws.
    EXPECT_THROW (top.visitProcessors ({}), std::bad_function_call);
}

TEST (ProcessorBuses, StereoOnlyWithTheConstructedBusCount)
{
    ParameterNode node;

    // ParameterNode has one input and one output bus, each stereo and enabled by default.
    ASSERT_EQ (node.getBusCount (true), 1);
    ASSERT_EQ (node.getBusCount (false), 1);
    EXPECT_EQ (node.getBus (true, 0)->getName(), "Input 0");
    EXPECT_EQ (node.getBus (false, 0)->getName(), "Output 0");
    EXPECT_EQ (node.getBus (true, 0)->getDefaultLayout(), juce::AudioChannelSet::stereo());
    EXPECT_TRUE (node.getBus (false, 0)->isEnabledByDefault());

    using Layout = juce::AudioProcessor::BusesLayout;
    const auto stereo = juce::AudioChannelSet::stereo();
    const auto mono = juce::AudioChannelSet::mono();

    struct Case
    {
        juce::Array<juce::AudioChannelSet> ins, outs;
        bool supported;
    };
    // Only exactly one stereo input with one stereo output is accepted; a mono bus, an extra bus
    // or a missing bus is refused.
    const Case cases[] = {
        { { stereo }, { stereo }, true },
        { { mono }, { stereo }, false },
        { { stereo }, { mono }, false },
        { { stereo, stereo }, { stereo }, false },
        { {}, { stereo }, false },
        { { stereo }, {}, false },
    };

    for (const auto& c : cases)
    {
        Layout layout;
        layout.inputBuses = c.ins;
        layout.outputBuses = c.outs;
        EXPECT_EQ (node.checkBusesLayoutSupported (layout), c.supported);
    }

    // Bus names carry their index: Input 0 and Input 1, Output 0 to Output 2.
    const auto buses = tqfx::makeStereoBuses (2, 3);
    ASSERT_EQ (buses.inputLayouts.size(), 2);
    ASSERT_EQ (buses.outputLayouts.size(), 3);
    EXPECT_EQ (buses.inputLayouts[1].busName, "Input 1");
    EXPECT_EQ (buses.outputLayouts[2].busName, "Output 2");
}
