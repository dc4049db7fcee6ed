#include "QeloAudioProcessor.h"

#include "EmbeddedResources.h"
#include "XmlGate.h"

#include <tqfx/ScopedFlushDenormals.h>

#include "../presets/PresetManager.h"

#include <cmath>
#include <set>
#include <vector>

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

// Marks a block as running for as long as it lasts.
struct ScopedBlockRunning
{
    explicit ScopedBlockRunning (std::atomic<bool>& flagToSet)
        : flag (flagToSet)
    {
        flag.store (true);
    }

    ~ScopedBlockRunning() { flag.store (false, std::memory_order_release); }

    std::atomic<bool>& flag;
};

/** A tree of an element with its attributes as plain text (JUCE's own conversion decodes
    "base64:" attributes into blocks of any size the text asks for); the first of two
    attributes of one name counts. */
juce::ValueTree treeFromXml (const juce::XmlElement& xml, bool withChildren)
{
    juce::ValueTree tree (xml.getTagName());

    for (int i = 0; i < xml.getNumAttributes(); ++i)
    {
        const juce::Identifier name (xml.getAttributeName (i));
        if (! tree.hasProperty (name))
            tree.setProperty (name, xml.getAttributeValue (i), nullptr);
    }

    if (withChildren)
        for (auto* child : xml.getChildIterator())
            if (! child->isTextElement())
                tree.appendChild (treeFromXml (*child, true), nullptr);

    return tree;
}

/** A plain decimal number, as the state writes one: sign, digits, point, a short exponent. */
bool parsePlainNumber (const juce::String& text, double& number)
{
    const auto trimmed = text.trim();
    auto t = trimmed.getCharPointer();
    if (trimmed.length() > 64)
        return false;

    if (*t == '-' || *t == '+')
        ++t;

    int digits = 0;
    for (; t.isDigit(); ++t)
        ++digits;
    if (*t == '.')
        for (++t; t.isDigit(); ++t)
            ++digits;
    if (digits == 0)
        return false;

    if (*t == 'e' || *t == 'E')
    {
        ++t;
        if (*t == '-' || *t == '+')
            ++t;

        int exponentDigits = 0;
        for (; t.isDigit(); ++t)
            ++exponentDigits;
        if (exponentDigits == 0 || exponentDigits > 4)
            return false;
    }

    if (! t.isEmpty())
        return false;

    number = trimmed.getDoubleValue();
    return true;
}

/** The value as a number, when it is a finite one, given as text or as a number. */
bool readFiniteValue (const juce::var& value, double& number)
{
    if (value.isString())
    {
        if (! parsePlainNumber (value.toString(), number))
            return false;
    }
    else if (value.isInt() || value.isInt64() || value.isDouble() || value.isBool())
    {
        number = (double) value;
    }
    else
    {
        return false;
    }

    return std::isfinite (number);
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
    // copyState flushes the values the listeners heard and copies the tree under the state's
    // lock. A rule's move is told only on the message thread (ParameterRuleGuard): the copy
    // takes it from the parameter itself.
    auto state = parameters->copyState();

    for (auto* p : getParameters())
    {
        auto* parameter = dynamic_cast<juce::RangedAudioParameter*> (p);
        if (parameter == nullptr)
            continue;

        auto child = state.getChildWithProperty ("id", parameter->paramID);
        const auto value = parameter->convertFrom0to1 (parameter->getValue());
        if (child.hasType ("PARAM") && (float) child.getProperty ("value") != value)
            child.setProperty ("value", value, nullptr);
    }

    return state.createXml();
}

void QeloAudioProcessor::replaceStateFromXml (const juce::XmlElement& xml)
{
    const auto tree = makeStateTree (xml);

    // The parameter state skips a stored value equal to the last one the parameter's listeners
    // heard, but a rule may have moved the parameter since without telling them yet
    // (ParameterRuleGuard): every parameter must end up holding its stored value. Read before
    // the tree goes live, where the message thread writes it.
    std::vector<std::pair<juce::RangedAudioParameter*, float>> stored;
    for (auto* p : getParameters())
        if (auto* parameter = dynamic_cast<juce::RangedAudioParameter*> (p))
            if (const auto child = tree.getChildWithProperty ("id", parameter->paramID); child.hasType ("PARAM"))
                stored.emplace_back (parameter, parameter->getNormalisableRange().snapToLegalValue ((float) child.getProperty ("value")));

    parameters->replaceState (tree);

    for (const auto& [parameter, value] : stored)
    {
        const auto& range = parameter->getNormalisableRange();
        if (std::abs (parameter->convertFrom0to1 (parameter->getValue()) - value) > 1.0e-6f * (range.end - range.start))
            parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
    }
}

juce::ValueTree QeloAudioProcessor::makeStateTree (const juce::XmlElement& xml) const
{
    // The parameter state takes a parameter's value from the last child of any type that
    // carries its id, and lets a missing value stand for the default. Here each parameter gets
    // exactly one such child, its first "PARAM", holding a value it can take: a finite number,
    // brought inside the parameter's range; anything else leaves the parameter as it is.
    auto tree = treeFromXml (xml, false);
    std::set<juce::String> placed;

    for (auto* element : xml.getChildIterator())
    {
        if (element->isTextElement())
            continue;

        auto child = treeFromXml (*element, true);
        auto* parameter = parameters->getParameter (child.getProperty ("id").toString());

        if (parameter == nullptr)
        {
            // Other children stay; an unknown "PARAM" only with a value to carry.
            if (! child.hasType ("PARAM") || child.hasProperty ("value"))
                tree.appendChild (child, nullptr);
            continue;
        }

        if (! child.hasType ("PARAM") || ! placed.insert (parameter->paramID).second)
            continue;

        const auto& range = parameter->getNormalisableRange();
        double value = 0.0;

        if (! child.hasProperty ("value"))
            child.setProperty ("value", parameter->convertFrom0to1 (parameter->getDefaultValue()), nullptr);
        else if (! readFiniteValue (child.getProperty ("value"), value))
            child.setProperty ("value", parameter->convertFrom0to1 (parameter->getValue()), nullptr);
        else if (value < (double) range.start || value > (double) range.end)
            child.setProperty ("value", (float) juce::jlimit ((double) range.start, (double) range.end, value), nullptr);

        tree.appendChild (child, nullptr);
    }

    // A parameter the document leaves out goes to its default, as in JUCE's parameter state.
    for (auto* p : getParameters())
    {
        auto* parameter = dynamic_cast<juce::RangedAudioParameter*> (p);
        if (parameter == nullptr || placed.count (parameter->paramID) != 0)
            continue;

        juce::ValueTree child ("PARAM");
        child.setProperty ("id", parameter->paramID, nullptr);
        child.setProperty ("value", parameter->convertFrom0to1 (parameter->getDefaultValue()), nullptr);
        tree.appendChild (child, nullptr);
    }

    return tree;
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
                                   node.getParameterSaveFlag (i) = false; });
}

const juce::String QeloAudioProcessor::getProgramName (int)
{
    const auto name = presetManager != nullptr ? presetManager->getCurrentPreset().name : juce::String();
    return name.isNotEmpty() ? name : juce::String ("Default");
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
    const juce::SpinLock::ScopedLockType guard (blockGuard);

    // The prepare starts from rest and fades in: an earlier reset is done with.
    resetRequested.store (false);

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
    const juce::SpinLock::ScopedLockType guard (blockGuard);
    updateHostDisplay (juce::AudioProcessorListener::ChangeDetails().withNonParameterStateChanged (true));
    graph.releaseResources();
}

void QeloAudioProcessor::reset()
{
    // Host threads. Done now unless a block is running, which leaves it to the next block: no
    // block runs on a graph reset halfway. Nothing is held that a block needs, so a block that
    // starts meanwhile goes ahead; every node takes a reset from any thread.
    const juce::ScopedLock sl (processLock);
    resetRequested.store (true);

    if (! blockRunning.load() && resetRequested.exchange (false))
        graph.reset();
}

void QeloAudioProcessor::resetNow()
{
    resetRequested.store (false, std::memory_order_relaxed);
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
    const juce::SpinLock::ScopedTryLockType guard (blockGuard);

    if (! guard.isLocked())
    {
        buffer.clear();
        return;
    }

    const ScopedBlockRunning running (blockRunning);

    const tqfx::ScopedFlushDenormals noDenormals; // writes the control register only when needed

    const int numChannels = buffer.getNumChannels();
    const int numSamples = buffer.getNumSamples();

    if (numChannels == 0)
        return;

    // A host reset that met the block before.
    if (resetRequested.load() && resetRequested.exchange (false))
        graph.reset();

    // Usually no tick came since the last block: then the counter is only read. In non-realtime
    // mode the watchdog never fires, whatever ticks counted before the host switched to it.
    bool watchdogReset = false;
    if (watchdogCounter.load (std::memory_order_relaxed) != 0 && watchdogCounter.exchange (0) >= watchdogThreshold && ! isNonRealtime())
    {
        resetNow();
        watchdogReset = true;
    }

    // The input's magnitude only matters after a watchdog reset.
    const double inputMagnitude = ! watchdogReset || buffer.hasBeenCleared() ? 0.0 : (double) buffer.getMagnitude (0, 0, numSamples);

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
    const juce::SpinLock::ScopedTryLockType guard (blockGuard);

    if (! guard.isLocked())
    {
        buffer.clear();
        return;
    }

    const ScopedBlockRunning running (blockRunning);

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

    resetNow();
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
    // its length field says is refused whole, and the text must pass the XML gate: JUCE's
    // parser would take a cut document such as "<Qelo" for an empty state, and hangs or reads
    // past the text on some damaged ones.
    constexpr int headerSize = 8;
    if (data == nullptr || sizeInBytes <= headerSize)
        return {};

    const auto* bytes = static_cast<const char*> (data);
    if (juce::ByteOrder::littleEndianInt (bytes) != stateMagic)
        return {};

    const auto length = (int) juce::ByteOrder::littleEndianInt (bytes + 4);
    if (length <= 0 || length > sizeInBytes - headerSize)
        return {};

    return XmlGate::parse (bytes + headerSize, (size_t) length);
}

bool QeloAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto in = layouts.getMainInputChannelSet();
    const auto out = layouts.getMainOutputChannelSet();

    return (in == juce::AudioChannelSet::mono() && out == juce::AudioChannelSet::mono()) || (in == juce::AudioChannelSet::stereo() && out == juce::AudioChannelSet::stereo());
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
