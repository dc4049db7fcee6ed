/*
 * Test scaffolding for the preset and session tests: a processor subclass with five parameters of
 * which only "level" reaches audio, through a gain node placed between the graph's input and
 * output; a redirect of the user and common folders into a temporary directory; and helpers that
 * write preset XML by hand and capture standard output. The fixture base declares its folders
 * before its processor, so the redirect is already in place when the constructor body builds the
 * processor, and it stays in place while the processor is destroyed.
 */
#include "PresetTestProduct.h"

#include <processor/ProductInfo.h>

#include <gtest/gtest.h>

namespace qelo::test
{
void PresetTestProduct::createParameters (juce::AudioProcessorValueTreeState::ParameterLayout& layout)
{
    // Range 0 to 2 with default 1, the same as the gain node below, so a normalised 0.8 means a
    // plain gain of 1.6.
    layout.add (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { "level", 1 }, "Level", 0.0f, 2.0f, 1.0f));
    layout.add (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { "freq", 1 }, "Frequency",
                                                             juce::NormalisableRange<float> (20.0f, 20000.0f, 0.0f, 0.3f), 1000.0f));
    layout.add (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { "amount", 1 }, "Amount", 0.0f, 1.0f, 0.0f));
    layout.add (std::make_unique<juce::AudioParameterChoice> (juce::ParameterID { "mode", 1 }, "Mode",
                                                              juce::StringArray { "Soft", "Medium", "Hard" }, 1));
    layout.add (std::make_unique<juce::AudioParameterBool> (juce::ParameterID { "drive", 1 }, "Drive", false));
}

void PresetTestProduct::buildGraph()
{
    gainNode = new tqfx::Gain (0.0f, 2.0f, 1.0f);
    graph.addProcessor (gainNode);
    graph.connect (graph.audioInputNode->nodeID, gainNode->nodeID);
    graph.connect (gainNode->nodeID, graph.audioOutputNode->nodeID);
}

void PresetTestProduct::parameterValueChanged (int index, float value)
{
    // The base handler runs first. The value arrives normalised, and convertFrom0to1 maps it to
    // plain: 0.8 becomes 1.6. gainNode is null until buildGraph has run.
    QeloAudioProcessor::parameterValueChanged (index, value);
    if (index == param ("level").getParameterIndex())
        *gainNode->gain = param ("level").convertFrom0to1 (value);
}

std::vector<float> PresetTestProduct::values() const
{
    std::vector<float> v;
    for (auto* p : getParameters())
        v.push_back (p->getValue());
    return v;
}

//==============================================================================
TemporaryKnownFolders::TemporaryKnownFolders()
    : user (root.dir.getChildFile ("user"))
    , common (root.dir.getChildFile ("common"))
    , redirect (user, common)
{
    user.createDirectory();
    common.createDirectory();
}

juce::File TemporaryKnownFolders::userPresetFolder() const
{
    return user.getChildFile ("Velmar Audio").getChildFile (getProductInfo().presetFolder).getChildFile ("User Presets");
}

juce::File TemporaryKnownFolders::factoryFolder() const
{
    return common.getChildFile ("Velmar Audio").getChildFile (getProductInfo().presetFolder);
}

void writePresetFile (const juce::File& file, const std::map<juce::String, float>& plainValues)
{
    // Ids come out in the map's sorted order, each value with six decimals, so 1.5 is written as
    // 1.500000.
    juce::String text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Qelo>\n";
    for (const auto& [id, value] : plainValues)
        text << "  <PARAM id=\"" << id << "\" value=\"" << juce::String (value, 6) << "\"/>\n";
    text << "</Qelo>\n";

    file.getParentDirectory().createDirectory();
    // An ASSERT failure here returns only from this helper; the calling test keeps running.
    ASSERT_TRUE (file.replaceWithText (text));
}

std::string captureStdout (const std::function<void()>& fn)
{
    testing::internal::CaptureStdout();
    try
    {
        fn();
    }
    catch (...)
    {
        // Ending the capture before rethrowing keeps it from staying open into the next capture.
        testing::internal::GetCapturedStdout();
        throw;
    }
    return testing::internal::GetCapturedStdout();
}

//==============================================================================
PresetFixtureBase::PresetFixtureBase (bool initialiseNow)
{
    if (initialiseNow)
        makeProcessor();
}

void PresetFixtureBase::makeProcessor()
{
    processor = std::make_unique<PresetTestProduct>();
    processor->initialise();
}
} // namespace qelo::test
