#include "TestHelpers.h"
#include "TestProduct.h"

#include <gtest/gtest.h>

using qelo::test::ParameterNode;

namespace
{
// A product whose graph holds nodes of the tag of the test preset ("Global") and of another tag.
class PresetProduct : public qelo::test::TestProduct
{
public:
    void buildGraph() override
    {
        qelo::test::TestProduct::buildGraph();
        probeNode = add ("probe", "Global");
        secondNode = add ("second", "Global");
        unnamedNode = add ("unnamed", "Global");
        otherTagNode = add ("elsewhere", "Other");
    }

    ParameterNode* add (const char* name, const char* tag)
    {
        auto* node = new ParameterNode();
        graph.addProcessor (node);
        node->setName (name);
        node->setTag (tag);
        return node;
    }

    using QeloAudioProcessor::backgroundPresets;
    ParameterNode *probeNode = nullptr, *secondNode = nullptr, *unnamedNode = nullptr, *otherTagNode = nullptr;
};

bool flag (ParameterNode& node, juce::AudioProcessorParameter* p)
{
    return (bool) node.getParameterSaveFlag (p).getValue();
}
} // namespace

TEST (BackgroundPresets, OnlyLowerCaseXmlFilesWithTheRightRootAreLoaded)
{
    PresetProduct product;
    product.initialise();

    juce::StringArray keys;
    for (const auto& [key, element] : product.backgroundPresets)
        keys.add (key);
    keys.sort (false);

    // "Upper.XML" has the extension in capitals, "Broken.xml" does not parse and
    // "NotAPreset.xml" has another root; "Lower.xml"'s root matches ignoring case.
    EXPECT_EQ (keys, juce::StringArray ({ "Lower", "ModeA", "ModeB", "Test" }));
}

TEST (BackgroundPresets, ApplySetsNamedNodesOfTheTagAndClearsTheOthersFlags)
{
    PresetProduct product;
    product.initialise();
    auto& probe = *product.probeNode;
    auto& unnamed = *product.unnamedNode;

    unnamed.getParameterSaveFlag (unnamed.amount) = true;
    *unnamed.amount = 8.0f;
    product.otherTagNode->getParameterSaveFlag (product.otherTagNode->gain) = true;

    product.applyBackgroundPreset ("Test", {});

    EXPECT_FLOAT_EQ (probe.amount->get(), 2.5f);
    EXPECT_EQ (probe.mode->getIndex(), 1);
    EXPECT_TRUE (flag (probe, probe.amount));
    EXPECT_TRUE (flag (probe, probe.mode));
    EXPECT_FALSE (flag (probe, probe.gain));

    // Found by its "name" attribute whatever the element's tag.
    EXPECT_FALSE (product.secondNode->enabled->get());

    // A node of the tag without an element loses its flags but keeps its values.
    EXPECT_FALSE (flag (unnamed, unnamed.amount));
    EXPECT_FLOAT_EQ (unnamed.amount->get(), 8.0f);

    // Nodes of another tag are not touched, even when an element names them.
    EXPECT_FLOAT_EQ (product.otherTagNode->amount->get(), 5.0f);
    EXPECT_TRUE (flag (*product.otherTagNode, product.otherTagNode->gain));

    // Applying twice gives the same values and flags as once.
    const auto once = probe.createStateXml()->toString();
    product.applyBackgroundPreset ("Test", {});
    EXPECT_EQ (probe.createStateXml()->toString(), once);
}

TEST (BackgroundPresets, FilterLimitsTheParametersButNotTheFlagClearing)
{
    PresetProduct product;
    product.initialise();
    auto& probe = *product.probeNode;
    auto& unnamed = *product.unnamedNode;

    probe.getParameterSaveFlag (probe.mode) = true;
    unnamed.getParameterSaveFlag (unnamed.mode) = true;

    product.applyBackgroundPreset ("Test", [&] (juce::AudioProcessorParameter* p)
                                   { return p == probe.amount; });

    EXPECT_FLOAT_EQ (probe.amount->get(), 2.5f);
    EXPECT_EQ (probe.mode->getIndex(), 0);
    EXPECT_TRUE (flag (probe, probe.mode)); // rejected by the filter: kept
    EXPECT_FALSE (flag (unnamed, unnamed.mode));
}

TEST (BackgroundPresets, UnknownKeyOrTagChangesNothing)
{
    PresetProduct product;
    product.initialise();
    product.probeNode->getParameterSaveFlag (product.probeNode->gain) = true;

    product.applyBackgroundPreset ("Nothing", {});
    product.applyBackgroundPreset ("test", {});  // keys compare exactly
    product.applyBackgroundPreset ("Lower", {}); // tag "Other": only "elsewhere" could match, and it is not named

    EXPECT_FLOAT_EQ (product.probeNode->amount->get(), 5.0f);
    EXPECT_TRUE (flag (*product.probeNode, product.probeNode->gain));
    EXPECT_FLOAT_EQ (product.otherTagNode->amount->get(), 5.0f);
}
