#pragma once

#include <processor/EmbeddedResources.h>
#include <tone/QeloToneAudioProcessor.h>
#include <tqfx/IIRFilter.h>
#include <tqfx/ParamMapper.h>

#include <cmath>
#include <memory>

namespace qelo::test
{
/** The tone processor with its background presets readable. */
struct ExposedToneProcessor : QeloToneAudioProcessor
{
    using QeloAudioProcessor::backgroundPresets;
};

/** The mode labels in mode order, and the keys of their background presets. */
inline const char* const modeLabels[] = { "MODERN", "CLEAR", "VINTAGE", "NYC", "SHAPER" };
inline const char* const modeKeys[] = { "Modern", "Clear", "Vintage", "NYC", "Shaper" };

/** Sets a host parameter to a plain value as a host or the editor would. */
inline void setPlain (juce::RangedAudioParameter& parameter, float value)
{
    parameter.setValueNotifyingHost (parameter.convertTo0to1 (value));
}

inline void setMode (QeloToneAudioProcessor& processor, int index)
{
    processor.modeParameter->setValueNotifyingHost (processor.modeParameter->convertTo0to1 ((float) index));
}

/** The node of that name anywhere in the processor's graph, or null. */
inline tqfx::Processor* findNode (QeloToneAudioProcessor& processor, const juce::String& name)
{
    tqfx::Processor* found = nullptr;
    processor.graph.visitProcessors ([&] (tqfx::Processor& node)
                                     {
                                         if (found == nullptr && node.getName() == name)
                                             found = &node; });
    return found;
}

/** The parameter of a node with that id, or null. */
inline juce::RangedAudioParameter* findNodeParameter (tqfx::Processor& node, const juce::String& id)
{
    for (auto* p : node.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p); ranged != nullptr && ranged->getParameterID() == id)
            return ranged;
    return nullptr;
}

/** An embedded document, parsed from the product's resource table; null when it is missing. */
inline std::unique_ptr<juce::XmlElement> embeddedDocument (const juce::String& key)
{
    int size = 0;
    const auto resourceName = key + "_xml";
    const auto* data = BinaryData::getNamedResource (resourceName.toRawUTF8(), size);
    if (data == nullptr)
        return nullptr;
    return juce::parseXML (juce::String::fromUTF8 (data, size));
}

/** A value text of a document entry: element "name" = node, child "id" = id. */
inline juce::String documentValue (const juce::XmlElement& document, const juce::String& node, const juce::String& id)
{
    if (auto* element = document.getChildByAttribute ("name", node))
        if (auto* entry = element->getChildByAttribute ("id", id))
            return entry->getStringAttribute ("value");
    return {};
}

/** Hz of a frequency text such as "440" or "2.7k". */
inline double hzOfText (const juce::String& text)
{
    return text.getDoubleValue() * (text.containsAnyOf ("kK") ? 1000.0 : 1.0);
}

/** Where a knob at a plain value -1..1 puts a band's gain, cutoff and Q, worked out from a mode
    document's mapping ranges: the gain knobs bend symmetrically about their middle with the
    mapper's global skew, gains map linearly in dB and are clamped to floor and ceiling, cutoffs
    follow the 20 Hz to 20 kHz logarithmic scale with the per-target skew, and Q values map
    within the band's skewed Q range. */
struct ExpectedBand
{
    double gainDb;
    double cutoffHz;
    double q;
};

inline double symmetricSkew (double t, double skew)
{
    const double e = 2.0 * t - 1.0;
    if (e == 0.0 || skew == 1.0)
        return t;
    return (std::copysign (std::pow (std::abs (e), 1.0 / skew), e) + 1.0) / 2.0;
}

inline ExpectedBand expectedBand (const juce::XmlElement& document, int band, double gainKnob, double frequencyKnob)
{
    static const char* const pairs[] = { "tone_low", "tone_mid", "tone_high" };
    const juce::String gainMapper = juce::String ("eqParamMapper[") + pairs[band / 2] + "]";
    const juce::String frequencyMapper = juce::String ("eqFreqParamMapper[") + pairs[band / 2] + "]";
    const juce::String prefix = "eqBand[" + juce::String (band) + "]/";
    const auto value = [&] (const juce::String& node, const juce::String& id)
    { return documentValue (document, node, prefix + id); };

    ExpectedBand expected {};

    // Gain: linear in dB between min and max, then clamped.
    const double gainT = symmetricSkew ((gainKnob + 1.0) / 2.0, documentValue (document, gainMapper, "skew").getDoubleValue());
    const double lo = value (gainMapper, "gain/min").getDoubleValue();
    const double hi = value (gainMapper, "gain/max").getDoubleValue();
    const double floor = value (gainMapper, "gain/floor").getDoubleValue();
    const double ceil = value (gainMapper, "gain/ceil").getDoubleValue();
    expected.gainDb = juce::jlimit (std::min (floor, ceil), std::max (floor, ceil), lo + (hi - lo) * gainT);

    // Q: within the band's Q range, whose middle is 1.
    const juce::NormalisableRange<double> qRange (0.1, 10.0, 0.0, std::log (0.5) / std::log (1.0 / 11.0));
    const double qLo = qRange.convertTo0to1 (value (gainMapper, "q/min").getDoubleValue());
    const double qHi = qRange.convertTo0to1 (value (gainMapper, "q/max").getDoubleValue());
    const double qFloor = qRange.convertTo0to1 (value (gainMapper, "q/floor").getDoubleValue());
    const double qCeil = qRange.convertTo0to1 (value (gainMapper, "q/ceil").getDoubleValue());
    const double qNormalised = std::abs (qHi - qLo) < 1.0e-6 ? (qLo + qHi) / 2.0 : qLo + (qHi - qLo) * gainT;
    expected.q = qRange.convertFrom0to1 (juce::jlimit (std::min (qFloor, qCeil), std::max (qFloor, qCeil), qNormalised));

    // Cutoff: on the logarithmic scale of the band's cutoff, with the per-target skew.
    const auto toScale = [] (double hz)
    { return std::log (hz / 20.0) / std::log (1000.0); };
    const double cLo = toScale (hzOfText (value (frequencyMapper, "cutoff/min")));
    const double cHi = toScale (hzOfText (value (frequencyMapper, "cutoff/max")));
    const double skew = value (frequencyMapper, "cutoff/skew").getDoubleValue();
    const double frequencyT = (frequencyKnob + 1.0) / 2.0;
    double v;
    if (std::abs (cHi - cLo) < 1.0e-6)
        v = (cLo + cHi) / 2.0;
    else if (cHi > cLo)
        v = cLo + (cHi - cLo) * std::pow (frequencyT, 1.0 / skew);
    else
        v = cHi + (cLo - cHi) * std::pow (1.0 - frequencyT, 1.0 / skew);
    expected.cutoffHz = 20.0 * std::pow (1000.0, v);

    return expected;
}
} // namespace qelo::test
