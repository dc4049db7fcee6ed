#include "QeloAudioProcessor.h"

#include "EmbeddedResources.h"

#include "../presets/PresetManager.h"

#include <cstring>

namespace
{
constexpr int watchdogPeriodMs = 25;
constexpr int watchdogThreshold = 4;
constexpr double silenceThreshold = 1.0e-5;
constexpr float bypassPeakLimit = 10.0f;
constexpr float bypassRatioLimit = 0.25f;
constexpr juce::uint32 stateMagic = 0x21324356; // "VC2!", the framework's binary XML form

// Sets a parameter and tells its listeners, but not the host.
// Largest absolute sample of a channel; NaN when the channel holds a NaN anywhere.
float magnitudeWithNaN (const juce::AudioBuffer<float>& buffer, int channel)
{
    const auto* data = buffer.getReadPointer (channel);
    float m = 0.0f;
    for (int i = 0; i < buffer.getNumSamples(); ++i)
    {
        const float x = std::abs (data[i]);
        if (std::isnan (x))
            return x;
        m = std::max (m, x);
    }
    return m;
}

void setWithoutHost (juce::AudioProcessorParameter& parameter, float value)
{
    parameter.setValue (value);
    parameter.sendValueChangedMessageToListeners (value);
}
} // namespace

QeloAudioProcessor::QeloAudioProcessor()
    : juce::AudioProcessor (BusesProperties()
                                .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                .withOutput ("Output", juce::AudioChannelSet::stereo(), true))
{
}

QeloAudioProcessor::~QeloAudioProcessor()
{
    {
        const juce::ScopedLock sl (processLock);
        stopTimer();
    }

    graph.removeListener (this);
    for (auto* parameter : getParameters())
        parameter->removeListener (this);

    backgroundPresets.clear();
    presetManager.reset();
    parameters.reset();
}

//==============================================================================
void QeloAudioProcessor::initialise()
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;

    auto enable = std::make_unique<juce::AudioParameterBool> (juce::ParameterID { "globalEnable", 1 }, "Global Enable", true);
    globalEnable = enable.get();
    layout.add (std::move (enable));

    createParameters (layout);

    parameters = std::make_unique<juce::AudioProcessorValueTreeState> (*this, nullptr, "Qelo", std::move (layout));

    loadBackgroundPresets();

    graph.addListener (this);

    buildGraph();

    updateHostDisplay (juce::AudioProcessorListener::ChangeDetails().withNonParameterStateChanged (true));

    for (auto* parameter : getParameters())
        parameter->addListener (this);

    presetManager = std::make_unique<PresetManager> (*this);

    startTimer (watchdogPeriodMs);
}

std::unique_ptr<juce::XmlElement> QeloAudioProcessor::copyStateAsXml()
{
    // copyState flushes the parameter values and copies the tree under the state's lock.
    return parameters->copyState().createXml();
}

void QeloAudioProcessor::replaceStateFromXml (const juce::XmlElement& xml)
{
    auto tree = juce::ValueTree::fromXml (xml);

    // A "PARAM" whose value is not a finite number would put NaN or infinity into the
    // parameter and from there into the graph: such a parameter keeps the value it has.
    for (auto child : tree)
    {
        if (! child.hasType ("PARAM") || ! child.hasProperty ("value") || std::isfinite (child.getProperty ("value").toString().getDoubleValue()))
            continue;

        if (auto* parameter = parameters->getParameter (child.getProperty ("id").toString()))
            child.setProperty ("value", parameter->convertFrom0to1 (parameter->getValue()), nullptr);
        else
            child.removeProperty ("value", nullptr);
    }

    parameters->replaceState (tree);
}

void QeloAudioProcessor::loadBackgroundPresets()
{
    for (int i = 0; i < BinaryData::namedResourceListSize; ++i)
    {
        const juce::String fileName (BinaryData::sourceFilenames[i]);
        if (! fileName.endsWith (".xml"))
            continue;

        int size = 0;
        const auto* data = BinaryData::getNamedResource (BinaryData::namedResourceList[i], size);

        // One character per byte, up to the first zero byte.
        juce::String text;
        if (data != nullptr && size > 0)
        {
            int length = 0;
            while (length < size && data[length] != 0)
                ++length;

            std::u32string characters ((size_t) length, U'\0');
            for (int j = 0; j < length; ++j)
                characters[(size_t) j] = (char32_t) (unsigned char) data[j];
            text = juce::String (juce::CharPointer_UTF32 (reinterpret_cast<const juce::CharPointer_UTF32::CharType*> (characters.c_str())));
        }

        auto root = juce::parseXML (text);
        if (root == nullptr || ! root->getTagName().equalsIgnoreCase ("BackgroundPreset"))
            continue;

        backgroundPresets.emplace (fileName.dropLastCharacters (4), std::move (root));
    }
}

void QeloAudioProcessor::applyBackgroundPreset (const juce::String& key,
                                                std::function<bool (juce::AudioProcessorParameter*)> filter)
{
    const auto found = backgroundPresets.find (key);
    if (found == backgroundPresets.end())
        return;

    const auto& document = *found->second;
    const auto tag = document.getStringAttribute ("tag");

    graph.visitProcessors ([&] (tqfx::Processor& node)
                           {
                               if (node.getTag() != tag)
                                   return;

                               if (auto* element = document.getChildByAttribute ("name", node.getName()))
                               {
                                   node.loadStateXml (*element, filter);
                                   return;
                               }

                               for (int i = 0; i < node.getParameters().size(); ++i)
                                   node.getParameterSaveFlag (i) = false;
                           });
}

PresetManager& QeloAudioProcessor::getPresetManager()
{
    jassert (presetManager != nullptr);
    return *presetManager;
}

//==============================================================================
void QeloAudioProcessor::prepareToPlay (double sampleRate, int maximumBlockSize)
{
    const juce::ScopedLock sl (processLock);

    monoScratch.setSize (1, maximumBlockSize);

    // The graph prepares in its bypassed state and fades back in when it was active.
    const bool wasBypassed = static_cast<juce::AudioProcessorParameter*> (graph.bypass)->getValue() >= 0.5f;
    setWithoutHost (*graph.bypass, 1.0f);
    graph.prepareToPlay (sampleRate, maximumBlockSize);
    setWithoutHost (*graph.bypass, wasBypassed ? 1.0f : 0.0f);
}

void QeloAudioProcessor::releaseResources()
{
    const juce::ScopedLock sl (processLock);
    const juce::MessageManagerLock mml;
    updateHostDisplay (juce::AudioProcessorListener::ChangeDetails().withNonParameterStateChanged (true));
    graph.releaseResources();
}

void QeloAudioProcessor::reset()
{
    const juce::ScopedLock sl (processLock);
    graph.reset();
}

void QeloAudioProcessor::setNonRealtime (bool isNonRealtime) noexcept
{
    // Hosts (JUCE's VST3 wrapper among them) set the flag before every block.
    if (isNonRealtime == juce::AudioProcessor::isNonRealtime())
        return;

    juce::AudioProcessor::setNonRealtime (isNonRealtime);
    graph.setNonRealtime (isNonRealtime);
}

void QeloAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    const juce::ScopedLock sl (processLock);
    const juce::ScopedNoDenormals noDenormals;

    const int numChannels = buffer.getNumChannels();
    const int numSamples = buffer.getNumSamples();

    if (numChannels == 0)
        return;

    bool watchdogReset = false;
    if (watchdogCounter.load() >= watchdogThreshold)
    {
        reset();
        watchdogReset = true;
    }
    watchdogCounter.exchange (0);

    const double inputMagnitude = buffer.hasBeenCleared() ? 0.0 : (double) buffer.getMagnitude (0, 0, numSamples);

    if (auto* playHead = getPlayHead())
        if (auto position = playHead->getPosition())
            graph.setPositionInfo (*position);

    if (numChannels < 2)
    {
        // The graph runs on the host's channel in place and a copy of it as its right channel,
        // which is dropped afterwards. Kept between blocks; grows only for a block longer than
        // the prepared size.
        monoScratch.setSize (1, std::max (numSamples, monoScratch.getNumSamples()), false, false, true);
        float* channels[] = { buffer.getWritePointer (0), monoScratch.getWritePointer (0) };
        juce::AudioBuffer<float> stereo (channels, 2, numSamples);
        stereo.copyFrom (1, 0, stereo, 0, 0, numSamples);

        graph.processBlock (stereo, midi);
    }
    else
    {
        if (getMainBusNumInputChannels() == 1 && ! buffer.hasBeenCleared())
            buffer.copyFrom (1, 0, buffer, 0, 0, numSamples);

        graph.processBlock (buffer, midi);
    }

    if (! buffer.hasBeenCleared())
        for (int ch = 2; ch < numChannels; ++ch)
            buffer.clear (ch, 0, numSamples);

    if (watchdogReset && inputMagnitude < silenceThreshold && ! buffer.hasBeenCleared())
        buffer.clear();
}

void QeloAudioProcessor::processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    const juce::ScopedLock sl (processLock);

    const int numChannels = buffer.getNumChannels();
    const int numSamples = buffer.getNumSamples();

    const bool monoInput = getBusCount (true) == 0 || getChannelCountOfBus (true, 0) < 2;
    if (monoInput && numChannels >= 2 && ! buffer.hasBeenCleared() && numSamples > 0)
        for (int ch = 1; ch < numChannels; ++ch)
            buffer.copyFrom (ch, 0, buffer, 0, 0, numSamples);

    if (! buffer.hasBeenCleared())
        for (int ch = 2; ch < numChannels; ++ch)
            buffer.clear (ch, 0, numSamples);

    if (numChannels >= 2)
    {
        const bool cleared = buffer.hasBeenCleared();
        const float a = cleared ? 0.0f : magnitudeWithNaN (buffer, 1);
        const float b = cleared ? 0.0f : buffer.getMagnitude (0, 0, numSamples);

        if (! std::isfinite (a) || a > bypassPeakLimit || (a > 0.0f && b / a < bypassRatioLimit))
            if (! buffer.hasBeenCleared())
                buffer.clear();
    }

    graph.reset();

    if (watchdogCounter.load() >= watchdogThreshold)
        reset();
    watchdogCounter.exchange (0);
}

//==============================================================================
void QeloAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    if (parameters == nullptr || presetManager == nullptr)
        return;

    auto xml = copyStateAsXml();
    if (xml == nullptr)
        return;

    // A preset file of another root tag may have replaced the tree; the chunk keeps the state
    // type so that the session can be read back.
    xml->setTagName (stateType);

    // A restored session leaves its "PRESET" in the live tree, and a preset file may carry
    // one: only the current preset is written, once, at the end.
    for (auto* child = xml->getFirstChildElement(); child != nullptr;)
    {
        auto* next = child->getNextElement();
        if (child->getTagName().equalsIgnoreCase (presetTag))
            xml->removeChildElement (child, true);
        child = next;
    }

    const auto current = presetManager->getCurrentPreset();
    const bool modified = presetManager->isModified();

    auto* preset = xml->createNewChildElement (presetTag);
    preset->setAttribute ("group", current.group);
    preset->setAttribute ("name", current.name);
    preset->setAttribute ("modified", modified ? "1" : "0");

    destData.reset();
    copyXmlToBinary (*xml, destData);
}

void QeloAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    if (parameters == nullptr || presetManager == nullptr)
        return;

    const auto xml = readStateChunk (data, sizeInBytes);
    if (xml == nullptr || ! xml->getTagName().equalsIgnoreCase (stateType))
        return;

    replaceStateFromXml (*xml);

    const juce::XmlElement* preset = nullptr;
    for (auto* child : xml->getChildIterator())
    {
        if (child->getTagName().equalsIgnoreCase (presetTag))
        {
            preset = child;
            break;
        }
    }

    if (preset == nullptr)
        return;

    const auto group = preset->getStringAttribute ("group");
    const auto name = preset->getStringAttribute ("name");
    const bool modified = preset->getBoolAttribute ("modified", true);

    // The host gets no error back: a preset that is gone, or goes while this runs, leaves the
    // preset display as it was.
    try
    {
        const auto found = presetManager->findPreset (group, name);
        if (found.id != 0)
            presetManager->setCurrentPreset (found.id, modified);
    }
    catch (const PresetException&)
    {
    }
}

std::unique_ptr<juce::XmlElement> QeloAudioProcessor::readStateChunk (const void* data, int sizeInBytes)
{
    // The binary XML form: magic, text length, UTF-8 text, a zero byte. Anything shorter than
    // its length field says, and text that is not UTF-8 or ends early at a zero byte, is refused
    // whole: the parser would take a cut document such as "<Qelo" for an empty state.
    constexpr int headerSize = 8;
    if (data == nullptr || sizeInBytes <= headerSize)
        return {};

    const auto* bytes = static_cast<const char*> (data);
    if (juce::ByteOrder::littleEndianInt (bytes) != stateMagic)
        return {};

    const auto length = (int) juce::ByteOrder::littleEndianInt (bytes + 4);
    if (length <= 0 || length > sizeInBytes - headerSize)
        return {};

    const auto* text = bytes + headerSize;
    if (std::memchr (text, 0, (size_t) length) != nullptr || ! juce::CharPointer_UTF8::isValidString (text, length))
        return {};

    return juce::parseXML (juce::String::fromUTF8 (text, length));
}

bool QeloAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto in = layouts.getMainInputChannelSet();
    const auto out = layouts.getMainOutputChannelSet();

    return (in == juce::AudioChannelSet::mono() && out == juce::AudioChannelSet::mono())
        || (in == juce::AudioChannelSet::stereo() && out == juce::AudioChannelSet::stereo());
}

//==============================================================================
void QeloAudioProcessor::parameterValueChanged (int parameterIndex, float)
{
    if (globalEnable != nullptr && parameterIndex == globalEnable->getParameterIndex())
        *graph.bypass = static_cast<juce::AudioProcessorParameter*> (globalEnable)->getValue() < 0.5f;
}

void QeloAudioProcessor::audioProcessorChanged (juce::AudioProcessor* processor,
                                                const juce::AudioProcessorListener::ChangeDetails& details)
{
    if (processor == &graph && details.latencyChanged && graph.getLatencySamples() != getLatencySamples())
        setLatencySamples (graph.getLatencySamples());
}

void QeloAudioProcessor::timerCallback()
{
    if (isNonRealtime())
        watchdogCounter.exchange (0);
    else
        ++watchdogCounter;
}
