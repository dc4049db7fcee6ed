/*
 * Builds a node that lets one source parameter drive parameters of other nodes. For each target,
 * the constructor makes min, max, skew and optional floor and ceiling parameters, whose texts read
 * in the target's units. It then listens to the source and to its own parameters, so any change
 * leads to update. update lets one thread at a time run mapSourceValue, which writes mapTarget's
 * result into each target. mapTarget applies the global skew and then the target's own curve, and
 * inverseMapValue runs those steps backwards except for the clamp.
 */
#include "ParamMapper.h"

#include <cmath>

namespace tqfx
{
namespace
{
constexpr int maximumPrefixLength = 26;

// Zero counts as positive; at every call a zero magnitude makes the sign irrelevant.
float signOf (float x) { return x < 0.0f ? -1.0f : 1.0f; }

// Curve values hold normalised values of the target, so they read in the target's units.
juce::AudioParameterFloatAttributes targetTextAttributes (juce::RangedAudioParameter* target)
{
    return juce::AudioParameterFloatAttributes()
        .withLabel (target->getLabel())
        .withStringFromValueFunction ([target] (float value, int maximumLength)
                                      { return target->getText (value, maximumLength); })
        .withValueFromStringFunction ([target] (const juce::String& text)
                                      { return target->getValueForText (text); });
}

juce::AudioParameterFloat* makeCurveParameter (const juce::String& id, const juce::String& name, float defaultValue,
                                               juce::RangedAudioParameter* target)
{
    // The range is 0 to 1 because the value is a normalised value of the target, so min 0 and max
    // 1 span the target's whole range.
    return new juce::AudioParameterFloat ({ id, 1 }, name, juce::NormalisableRange<float> (0.0f, 1.0f),
                                          defaultValue, targetTextAttributes (target));
}

juce::AudioParameterFloat* makeSkewParameter (const juce::String& id, const juce::String& name,
                                              juce::NormalisableRange<float> range)
{
    // A default of 1 leaves a curve unbent: mapTarget skips the global and direct skew steps at 1,
    // and a NormalisableRange with skew 1 is linear.
    return new juce::AudioParameterFloat ({ id, 1 }, name, range, 1.0f,
                                          juce::AudioParameterFloatAttributes().withStringFromValueFunction (text3Decimals));
}
} // namespace

//==============================================================================
juce::String ParamMapper::makeIdPrefix (const juce::String& processorName, const juce::String& parameterID)
{
    auto prefix = processorName + "/" + parameterID + "/";
    // Example: name "LowShelfFilterNumberOne" (23 characters) with id "cutoff" gives a
    // 31-character prefix and an excess of 5. The slash is at index 23, so 5 characters are cut
    // and the result is the first 18 name characters plus "/cutoff/", 26 in all.
    const auto excess = prefix.length() - maximumPrefixLength;

    if (excess > 0)
    {
        // Cut the node name from its end; an id too long to fit leaves the node name empty.
        const auto slash = prefix.indexOfChar ('/');
        const auto cut = std::min (excess, slash);
        prefix = prefix.substring (0, slash - cut) + prefix.substring (slash);
    }

    return prefix;
}

ParamMapper::ParamMapper (juce::RangedAudioParameter* sourceParameter, juce::Array<Target> targets, bool symmetricGlobal)
    : Processor (1, 1)
    , source (sourceParameter)
    , symmetricGlobalSkew (symmetricGlobal)
{
    jassert (source != nullptr);

    addParameter (enable = new juce::AudioParameterBool ({ "enable", 1 }, "Enable", true));
    addParameter (globalSkew = makeSkewParameter ("skew", "Global Skew", makeCentredRange (0.25f, 1.0f, 4.0f)));

    for (const auto& target : targets)
    {
        jassert (target.processor != nullptr && target.parameter != nullptr);

        const auto nodeName = target.processor->getName();
        const auto prefix = makeIdPrefix (nodeName, target.parameter->getParameterID());
        const auto namePrefix = nodeName + " " + target.parameter->getName (1000) + " ";

        Mapping mapping;
        mapping.processor = target.processor;
        mapping.parameter = target.parameter;
        mapping.flags = target.flags;

        // Ids use the shortened prefix, while names keep the full node name and the parameter's
        // full name.
        addParameter (mapping.min = makeCurveParameter (prefix + "min", namePrefix + "Min", 0.0f, target.parameter));
        addParameter (mapping.max = makeCurveParameter (prefix + "max", namePrefix + "Max", 1.0f, target.parameter));

        if ((target.flags & floorAndCeiling) != 0)
        {
            addParameter (mapping.floor = makeCurveParameter (prefix + "floor", namePrefix + "Floor", 0.0f, target.parameter));
            addParameter (mapping.ceil = makeCurveParameter (prefix + "ceil", namePrefix + "Ceiling", 1.0f, target.parameter));
        }

        addParameter (mapping.skew = makeSkewParameter (prefix + "skew", namePrefix + "Skew", makeCentredRange (0.25f, 1.0f, 4.0f)));

        mappings.add (mapping);
    }

    // Listeners are added only once every parameter exists. The final update gives the targets
    // their mapped values straight away.
    source->addListener (&sourceListener);

    for (auto* parameter : getParameters())
        parameter->addListener (this);

    update();
}

ParamMapper::~ParamMapper()
{
    source->removeListener (&sourceListener);
}

//==============================================================================
void ParamMapper::parameterValueChanged (int, float)
{
    update();
}

void ParamMapper::SourceListener::parameterValueChanged (int, float)
{
    // mappedSourceValue is NaN until something has been mapped, and NaN equals nothing, so a
    // notice at that point always maps.
    if (mapper.source->getValue() != mapper.mappedSourceValue.load())
        mapper.update();
}

void ParamMapper::update()
{
    // Two threads mapping at once (a host's automation and a rule that moved the source) would
    // leave in the targets whichever value was written last, an older one too. One thread maps at
    // a time; a call that finds another one mapping leaves its request to that thread, which maps
    // again, from the source's value at that moment, until no request is left.
    updateRequested.store (true);

    // The outer loop checks again after updating is cleared. A request made between the inner
    // loop's last exchange and that store found updating still true and returned, so this thread
    // takes it.
    while (updateRequested.load())
    {
        if (updating.exchange (true))
            return;

        while (updateRequested.exchange (false))
            mapSourceValue();

        updating.store (false);
    }
}

void ParamMapper::mapSourceValue()
{
    // While enable is off, nothing is written and mappedSourceValue keeps the value last mapped.
    if (! enable->get())
        return;

    const auto value = source->getValue();
    mappedSourceValue.store (value);
    const auto x = source->convertFrom0to1 (value);

    for (const auto& mapping : mappings)
    {
        const auto v = mapTarget (x, mapping);
        // The target takes the normalised value, and its listeners hear it at once, on this
        // thread.
        mapping.parameter->setValue (v);
        mapping.parameter->sendValueChangedMessageToListeners (v);
    }
}

float ParamMapper::mapTarget (float plainSourceValue, const Mapping& mapping) const
{
    // Clamping makes source values outside the source's range map as its ends.
    auto t = juce::jlimit (0.0f, 1.0f, source->convertTo0to1 (plainSourceValue));

    const auto g = globalSkew->get();
    if (g != 1.0f)
    {
        if (symmetricGlobalSkew)
        {
            // This is t^(1/g) bent about the middle: with t 0.75 and g 2, e goes from 0.5 to
            // 0.707, giving t 0.854.
            auto e = 2.0f * t - 1.0f;
            if (e != 0.0f)
                e = signOf (e) * std::exp (std::log (std::abs (e)) / g);
            t = (e + 1.0f) / 2.0f;
        }
        else if (t > 0.0f)
        {
            // This is t^(1/g): t 0.25 with g 2 gives 0.5.
            t = std::exp (std::log (t) / g);
        }
    }

    const auto lo = mapping.min->get();
    const auto hi = mapping.max->get();
    const auto k = mapping.skew->get();
    float v;

    if (juce::approximatelyEqual (lo, hi))
    {
        // Min and max being equal give that one value whatever t is; the average covers the tiny
        // difference that approximatelyEqual allows.
        v = (lo + hi) / 2.0f;
    }
    else if ((mapping.flags & directMapping) != 0)
    {
        auto u = juce::jlimit (0.0f, 1.0f, t);
        if (k != 1.0f && u > 0.0f)
            u = std::exp (std::log (u) / k);
        // Example: lo 0.2, hi 0.8, k 2, t 0.25 gives u 0.5 and v 0.5.
        v = lo + (hi - lo) * u;
    }
    else
    {
        // NormalisableRange needs start below end, so it is built from the ordered pair and t is
        // flipped when max lies below min. With lo 0.8, hi 0.2, k 1 and t 0.25, this gives
        // convertFrom0to1(0.75) = 0.65.
        const juce::NormalisableRange<float> range (std::min (lo, hi), std::max (lo, hi), 0.0f, k,
                                                    (mapping.flags & symmetricSkew) != 0);
        v = range.convertFrom0to1 (hi > lo ? t : 1.0f - t);
    }

    if ((mapping.flags & floorAndCeiling) != 0)
    {
        const auto a = mapping.floor->get();
        const auto b = mapping.ceil->get();
        // Floor and ceiling are ordered first, so swapping them clamps to the same band.
        v = juce::jlimit (std::min (a, b), std::max (a, b), v);
    }

    return v;
}

const ParamMapper::Mapping* ParamMapper::findMapping (const juce::RangedAudioParameter* target) const
{
    // This is a linear search, and the first mapping listed for a parameter wins.
    for (const auto& mapping : mappings)
        if (mapping.parameter == target)
            return &mapping;

    return nullptr;
}

float ParamMapper::mapValue (float plainSourceValue, juce::RangedAudioParameter* target) const
{
    if (auto* mapping = findMapping (target))
        return mapTarget (plainSourceValue, *mapping);

    return 0.0f;
}

float ParamMapper::inverseMapValue (float plainTargetValue, juce::RangedAudioParameter* target) const
{
    const auto* mapping = findMapping (target);
    if (mapping == nullptr)
        return 0.0f;

    // The plain target value becomes a normalised value, the units in which min and max are held.
    const auto p = target->convertTo0to1 (plainTargetValue);
    const auto lo = mapping->min->get();
    const auto hi = mapping->max->get();
    const auto k = mapping->skew->get();
    const auto symmetric = (mapping->flags & symmetricSkew) != 0;
    float t;

    if (juce::approximatelyEqual (lo, hi) || (mapping->flags & directMapping) != 0)
    {
        // Flat curves and direct mappings both give t 0.5, the middle, before the global skew is
        // undone.
        t = 0.5f;
    }
    else if (lo < hi)
    {
        const juce::NormalisableRange<float> range (lo, hi, 0.0f, k, symmetric);
        // p is clamped into the curve, so target values outside it invert to the curve's ends.
        t = range.convertTo0to1 (juce::jlimit (lo, hi, p));
    }
    else
    {
        const juce::NormalisableRange<float> range (hi, lo, 0.0f, k, symmetric);
        t = 1.0f - range.convertTo0to1 (juce::jlimit (hi, lo, p));
    }

    t = juce::jlimit (0.0f, 1.0f, t);

    const auto g = globalSkew->get();
    if (g != 1.0f)
    {
        if (symmetricGlobalSkew)
        {
            const auto d = 2.0f * t - 1.0f;
            // pow with g undoes the forward pow with 1/g: t 0.854 gives d 0.707, then 0.5, and
            // back to t 0.75.
            t = (signOf (d) * std::pow (std::abs (d), g) + 1.0f) / 2.0f;
        }
        else
        {
            t = std::pow (t, g);
        }
    }

    // The result is a plain source value, the same kind of input that mapValue takes.
    return source->convertFrom0to1 (juce::jlimit (0.0f, 1.0f, t));
}
} // namespace tqfx
