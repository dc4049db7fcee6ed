#include "PluginHost.h"

#include "TestHelpers.h"

#include <gtest/gtest.h>

#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivstunits.h>

namespace qelo::test
{
std::unique_ptr<juce::AudioPluginInstance> loadVst3 (const juce::String& bundlePath, double sampleRate, int blockSize)
{
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> types;
    format.findAllTypesForFile (types, bundlePath);

    if (types.isEmpty())
    {
        ADD_FAILURE() << "no plug-in found in " << bundlePath;
        return nullptr;
    }

    juce::String error;
    auto instance = format.createInstanceFromDescription (*types[0], sampleRate, blockSize, error);
    if (instance == nullptr)
        ADD_FAILURE() << "could not load " << bundlePath << ": " << error;
    return instance;
}

NoiseRun processNoise (juce::AudioPluginInstance& plugin, double sampleRate, int blockSize, double seconds)
{
    plugin.setPlayConfigDetails (2, 2, sampleRate, blockSize);
    plugin.prepareToPlay (sampleRate, blockSize);

    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    juce::Random random (42);
    const int total = (int) (sampleRate * seconds);
    const int stretch = (int) (sampleRate * 0.01);
    NoiseRun run;
    run.quietestStretchPeak = 1.0e9f;
    float stretchPeak = 0.0f;
    int inStretch = 0;

    for (int done = 0; done < total; done += blockSize)
    {
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < blockSize; ++i)
                buffer.setSample (ch, i, 0.2f * (random.nextFloat() * 2.0f - 1.0f));

        plugin.processBlock (buffer, midi);

        if (! qelo::test::allFiniteAndNormal (buffer))
        {
            run.allFiniteAndNormal = false;
            break;
        }

        const auto blockPeak = qelo::test::peak (buffer);
        run.outputPeak = std::max (run.outputPeak, blockPeak);
        stretchPeak = std::max (stretchPeak, blockPeak);
        if ((inStretch += blockSize) >= stretch)
        {
            run.quietestStretchPeak = std::min (run.quietestStretchPeak, stretchPeak);
            stretchPeak = 0.0f;
            inStretch = 0;
        }
    }

    plugin.releaseResources();
    return run;
}

juce::AudioProcessorParameter* findParameter (juce::AudioPluginInstance& plugin, const juce::String& name)
{
    for (auto* p : plugin.getParameters())
        if (p->getName (1000) == name)
            return p;
    return nullptr;
}
juce::StringArray vst3ProgramNames (juce::AudioPluginInstance& plugin)
{
    struct Visitor : juce::ExtensionsVisitor
    {
        void visitVST3Client (const VST3Client& client) override { component = client.getIComponentPtr(); }
        Steinberg::Vst::IComponent* component = nullptr;
    } visitor;
    plugin.getExtensions (visitor);

    juce::StringArray names;
    Steinberg::Vst::IUnitInfo* units = nullptr;
    if (visitor.component == nullptr || visitor.component->queryInterface (Steinberg::Vst::IUnitInfo::iid, reinterpret_cast<void**> (&units)) != Steinberg::kResultOk || units == nullptr)
        return names;

    for (Steinberg::int32 list = 0; list < units->getProgramListCount(); ++list)
    {
        Steinberg::Vst::ProgramListInfo info {};
        if (units->getProgramListInfo (list, info) != Steinberg::kResultOk)
            continue;

        for (Steinberg::int32 i = 0; i < info.programCount; ++i)
        {
            Steinberg::Vst::String128 name {};
            if (units->getProgramName (info.id, i, name) == Steinberg::kResultOk)
                names.add (juce::String (juce::CharPointer_UTF16 (reinterpret_cast<const juce::CharPointer_UTF16::CharType*> (name))));
        }
    }

    units->release();
    return names;
}
} // namespace qelo::test
