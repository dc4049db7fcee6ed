/*
 * Implements the base node: a fixed count of stereo buses, a generic editor, passing the tag and
 * play position down to the children, and save flags with XML saving and loading. Save flags are
 * created on first use, one per parameter existing then, each set to false. createStateXml writes
 * only flagged ranged parameters, as text. loadStateXml reads them back and resets each admitted
 * flag to whether the element held that parameter.
 */
#include "Processor.h"

namespace tqfx
{
Processor::Processor (int numInputs, int numOutputs)
    : juce::AudioProcessor (makeStereoBuses (numInputs, numOutputs))
    , numInputBuses (numInputs)
    , numOutputBuses (numOutputs)
{
}

juce::AudioProcessorEditor* Processor::createEditor()
{
    return new juce::GenericAudioProcessorEditor (*this);
}

bool Processor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    // A layout is accepted only when it has exactly the bus counts given at construction and every
    // bus is stereo.
    if (layouts.inputBuses.size() != numInputBuses || layouts.outputBuses.size() != numOutputBuses)
        return false;

    for (const auto& set : layouts.inputBuses)
        if (set != juce::AudioChannelSet::stereo())
            return false;

    for (const auto& set : layouts.outputBuses)
        if (set != juce::AudioChannelSet::stereo())
            return false;

    return true;
}

void Processor::setTag (const juce::String& newTag)
{
    tag = newTag;

    for (auto* child : getChildProcessors())
        child->setTag (newTag);
}

void Processor::setPositionInfo (const juce::AudioPlayHead::PositionInfo& info)
{
    for (auto* child : getChildProcessors())
        child->setPositionInfo (info);
}

void Processor::createSaveFlagsIfNeeded()
{
    // Built only once, sized to the parameters that exist at that moment.
    if (! saveFlags.isEmpty())
        return;

    for (int i = 0; i < getParameters().size(); ++i)
        saveFlags.add (juce::Value (juce::var (false)));
}

juce::Value& Processor::getParameterSaveFlag (int parameterIndex)
{
    createSaveFlagsIfNeeded();
    jassert (juce::isPositiveAndBelow (parameterIndex, saveFlags.size()));
    return saveFlags.getReference (parameterIndex);
}

juce::Value& Processor::getParameterSaveFlag (juce::AudioProcessorParameter* parameter)
{
    return getParameterSaveFlag (parameter->getParameterIndex());
}

std::unique_ptr<juce::XmlElement> Processor::createStateXml()
{
    auto element = std::make_unique<juce::XmlElement> ("Processor");
    element->setAttribute ("name", getName());

    for (auto* parameter : getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter);

        // The id comes from RangedAudioParameter, so other parameters are skipped. The value is
        // stored as text, which loading parses back through getValueForText.
        if (ranged == nullptr || ! (bool) getParameterSaveFlag (parameter->getParameterIndex()).getValue())
            continue;

        auto* child = element->createNewChildElement ("Parameter");
        child->setAttribute ("id", ranged->getParameterID());
        child->setAttribute ("value", ranged->getCurrentValueAsText());
    }

    // A node with nothing flagged gives null rather than an empty element.
    if (element->getNumChildElements() == 0)
        return nullptr;

    return element;
}

void Processor::loadStateXml (const juce::XmlElement& element,
                              std::function<bool (juce::AudioProcessorParameter*)> filter)
{
    createSaveFlagsIfNeeded();

    for (auto* parameter : getParameters())
    {
        if (filter && ! filter (parameter))
            continue;

        auto& flag = getParameterSaveFlag (parameter->getParameterIndex());
        // The flag is cleared first and set again only if the element holds this parameter, so a
        // load also forgets flags set before it.
        flag = false;

        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter);
        if (ranged == nullptr)
            continue;

        auto* child = element.getChildByAttribute ("id", ranged->getParameterID());
        if (child == nullptr)
            continue;

        const auto value = ranged->getValueForText (child->getStringAttribute ("value"));
        ranged->setValue (value);
        // setValue alone notifies nobody, so listeners are told here and react to the loaded
        // value.
        ranged->sendValueChangedMessageToListeners (value);
        flag = true;
    }
}

void Processor::visitProcessors (std::function<void (Processor&)> visitor)
{
    // Pre-order traversal: each node is visited before its children.
    visitor (*this);

    for (auto* child : getChildProcessors())
        child->visitProcessors (visitor);
}
} // namespace tqfx
