/*
 * Provides host-side helpers for plug-in tests, built on JUCE's VST3 hosting and, where JUCE has
 * no call, on the VST3 interfaces reached through the instance's extensions. loadVst3 and
 * processNoise load and run a plug-in as a host and its audio thread would. findParameter and
 * vst3ProgramNames read what a host scanning the plug-in sees. ComponentStateReader pulls the
 * component's state into a stream whose memory is taken when the reader is built,
 * pluginParameterValues parses that state, and restoreComponentState feeds such a state back in
 * through JUCE's own host state form.
 */
#include "PluginHost.h"

#include "TestHelpers.h"

#include <gtest/gtest.h>

#include <pluginterfaces/base/ibstream.h>
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivstunits.h>

#include <cstring>

namespace qelo::test
{
std::unique_ptr<juce::AudioPluginInstance> loadVst3 (const juce::String& bundlePath, double sampleRate, int blockSize)
{
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> types;
    // Lists every plug-in type in the bundle; only the first one is loaded.
    format.findAllTypesForFile (types, bundlePath);

    if (types.isEmpty())
    {
        // ADD_FAILURE marks the test as failed but lets it go on, so callers still check for null.
        ADD_FAILURE() << "no plug-in found in " << bundlePath;
        return nullptr;
    }

    juce::String error;
    // JUCE fills error only when creation fails, and it is reported together with the path.
    auto instance = format.createInstanceFromDescription (*types[0], sampleRate, blockSize, error);
    if (instance == nullptr)
        ADD_FAILURE() << "could not load " << bundlePath << ": " << error;
    return instance;
}

NoiseRun processNoise (juce::AudioPluginInstance& plugin, double sampleRate, int blockSize, double seconds)
{
    // Two inputs, two outputs, the rate and the block size are set before prepareToPlay, matching
    // the stereo buffer below.
    plugin.setPlayConfigDetails (2, 2, sampleRate, blockSize);
    plugin.prepareToPlay (sampleRate, blockSize);

    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    // A fixed seed gives the same noise on every run, so results repeat.
    juce::Random random (42);
    const int total = (int) (sampleRate * seconds);
    // One stretch is 10 ms of samples, 480 at 48 kHz. quietestStretchPeak starts at 1e9 so the
    // first completed stretch replaces it, and it keeps that value if no stretch completes.
    const int stretch = (int) (sampleRate * 0.01);
    NoiseRun run;
    run.quietestStretchPeak = 1.0e9f;
    float stretchPeak = 0.0f;
    int inStretch = 0;

    // done grows by whole blocks, so the last block may run past total: 0.25 s at 48 kHz is 12000
    // samples, while 4096-sample blocks run three times, for 12288 samples.
    for (int done = 0; done < total; done += blockSize)
    {
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < blockSize; ++i)
                buffer.setSample (ch, i, 0.2f * (random.nextFloat() * 2.0f - 1.0f));

        plugin.processBlock (buffer, midi);

        // Stops at the first block with a non-finite or subnormal sample, without counting that
        // block's peak.
        if (! qelo::test::allFiniteAndNormal (buffer))
        {
            run.allFiniteAndNormal = false;
            break;
        }

        const auto blockPeak = qelo::test::peak (buffer);
        run.outputPeak = std::max (run.outputPeak, blockPeak);
        stretchPeak = std::max (stretchPeak, blockPeak);
        // A stretch closes once at least its length has been processed, so blocks longer than 10
        // ms close one stretch each, and its peak is that block's peak.
        if ((inStretch += blockSize) >= stretch)
        {
            run.quietestStretchPeak = std::min (run.quietestStretchPeak, stretchPeak);
            stretchPeak = 0.0f;
            inStretch = 0;
        }
    }

    // Undoes prepareToPlay, so the instance can be prepared again or destroyed.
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
        // Only a VST3 instance calls this, so for any other format component stays null and the
        // function returns an empty list.
        void visitVST3Client (const VST3Client& client) override { component = client.getIComponentPtr(); }
        Steinberg::Vst::IComponent* component = nullptr;
    } visitor;
    plugin.getExtensions (visitor);

    juce::StringArray names;
    Steinberg::Vst::IUnitInfo* units = nullptr;
    // Program names are reachable only through IUnitInfo, queried from the component; any failure
    // gives an empty list.
    if (visitor.component == nullptr || visitor.component->queryInterface (Steinberg::Vst::IUnitInfo::iid, reinterpret_cast<void**> (&units)) != Steinberg::kResultOk || units == nullptr)
        return names;

    for (Steinberg::int32 list = 0; list < units->getProgramListCount(); ++list)
    {
        Steinberg::Vst::ProgramListInfo info {};
        // A list whose info cannot be read is skipped.
        if (units->getProgramListInfo (list, info) != Steinberg::kResultOk)
            continue;

        for (Steinberg::int32 i = 0; i < info.programCount; ++i)
        {
            Steinberg::Vst::String128 name {};
            if (units->getProgramName (info.id, i, name) == Steinberg::kResultOk)
                names.add (juce::String (juce::CharPointer_UTF16 (reinterpret_cast<const juce::CharPointer_UTF16::CharType*> (name))));
        }
    }

    // Releases the reference that queryInterface added; the component pointer itself is borrowed
    // and is not released.
    units->release();
    return names;
}

//==============================================================================
// A write-only stream over memory of a fixed size; it lives as long as its reader.
struct ComponentStateReader::Stream : public Steinberg::IBStream
{
    // All of the memory is taken here, so writes during a read only copy bytes.
    explicit Stream (size_t capacity)
        : data (capacity)
    {
    }

    Steinberg::tresult PLUGIN_API queryInterface (const Steinberg::TUID, void** object) override
    {
        *object = nullptr;
        return Steinberg::kNoInterface;
    }

    // Reference counts are not kept; the stream's lifetime follows its reader's unique_ptr.
    Steinberg::uint32 PLUGIN_API addRef() override { return 1; }
    Steinberg::uint32 PLUGIN_API release() override { return 1; }

    Steinberg::tresult PLUGIN_API read (void*, Steinberg::int32, Steinberg::int32* numBytesRead) override
    {
        if (numBytesRead != nullptr)
            *numBytesRead = 0;
        return Steinberg::kResultFalse;
    }

    Steinberg::tresult PLUGIN_API write (void* buffer, Steinberg::int32 numBytes, Steinberg::int32* numBytesWritten) override
    {
        // Refuses a negative size or one larger than the space left: with the default capacity of
        // 1048576 bytes and 1000 bytes already written, at most 1047576 more are taken.
        if (numBytes < 0 || (size_t) numBytes > data.size() - size)
            return Steinberg::kResultFalse;

        std::memcpy (data.data() + size, buffer, (size_t) numBytes);
        size += (size_t) numBytes;
        if (numBytesWritten != nullptr)
            *numBytesWritten = numBytes;
        return Steinberg::kResultOk;
    }

    Steinberg::tresult PLUGIN_API seek (Steinberg::int64 position, Steinberg::int32 mode, Steinberg::int64* result) override
    {
        // Applies only seeks from the start that stay within what was written, and such a seek
        // cuts the written length to that position; other requests leave the length as it is and
        // still report success.
        if (mode == kIBSeekSet && position >= 0 && (size_t) position <= size)
            size = (size_t) position;
        if (result != nullptr)
            *result = (Steinberg::int64) size;
        return Steinberg::kResultOk;
    }

    Steinberg::tresult PLUGIN_API tell (Steinberg::int64* position) override
    {
        if (position != nullptr)
            *position = (Steinberg::int64) size;
        return Steinberg::kResultOk;
    }

    std::vector<char> data;
    size_t size = 0;
};

ComponentStateReader::ComponentStateReader (juce::AudioPluginInstance& plugin, size_t capacity)
    : stream (std::make_unique<Stream> (capacity))
{
    // The same visitor as in vst3ProgramNames, but the pointer is kept untyped so the header needs
    // no VST3 types.
    struct Visitor : juce::ExtensionsVisitor
    {
        void visitVST3Client (const VST3Client& client) override { component = client.getIComponentPtr(); }
        void* component = nullptr;
    } visitor;

    plugin.getExtensions (visitor);
    component = visitor.component;
}

// Defined here, where Stream is complete, as the unique_ptr's deleter requires.
ComponentStateReader::~ComponentStateReader() = default;

bool ComponentStateReader::read()
{
    // Each read starts from an empty stream, so getState returns only the latest state.
    stream->size = 0;
    // False when the instance is not VST3 or the component's getState does not return kResultOk.
    return component != nullptr && static_cast<Steinberg::Vst::IComponent*> (component)->getState (stream.get()) == Steinberg::kResultOk;
}

juce::MemoryBlock ComponentStateReader::getState() const
{
    // Copies the written bytes out, so the result stays valid after the next read.
    return { stream->data.data(), stream->size };
}

std::map<juce::String, float> pluginParameterValues (juce::AudioPluginInstance& plugin)
{
    std::map<juce::String, float> values;
    ComponentStateReader reader (plugin);
    if (! reader.read())
        return values;

    const auto state = reader.getState();
    // Bytes that are not in JUCE's binary XML form give an empty map; each PARAM element adds its
    // id and value, with a missing value read as 0.
    if (auto xml = juce::AudioProcessor::getXmlFromBinary (state.getData(), (int) state.getSize()))
        for (auto* child : xml->getChildWithTagNameIterator ("PARAM"))
            values[child->getStringAttribute ("id")] = (float) child->getDoubleAttribute ("value");
    return values;
}

void restoreComponentState (juce::AudioPluginInstance& plugin, const juce::MemoryBlock& componentState)
{
    // A VST3PluginState element with an IComponent child holding base64 text is the form the JUCE
    // host reads back.
    juce::XmlElement state ("VST3PluginState");
    state.createNewChildElement ("IComponent")->addTextElement (componentState.toBase64Encoding());

    juce::MemoryBlock hostState;
    juce::AudioProcessor::copyXmlToBinary (state, hostState);
    plugin.setStateInformation (hostState.getData(), (int) hostState.getSize());
}
} // namespace qelo::test
