/*
 * Runs one IIR filter node whose parameters, made from the allowed filter types, set the filter's
 * design, bypass and cross-fade time. Parameter listeners on any thread only set bits in
 * pendingChanges; the audio thread takes them all at the start of a block and turns them into a
 * new design for the cascade, a bypass fade or a reset. Each design is built without allocating,
 * from JUCE's array coefficient forms. The message thread hears of design changes through change
 * messages, sent directly or by the 30 ms timer. getMagnitudeResponse rebuilds the same design,
 * under a lock, in a set of its own.
 */
#include "IIRFilter.h"

#include <cmath>

namespace tqfx
{
// Rounds to whole hertz first, so 999.6 gives 1000 and shows as "1.0k", and 1234.6 gives 1235 and
// shows as "1.2k"; only values up to 999 are shown as plain integers.
juce::String frequencyToText (float value, int)
{
    const auto n = juce::roundToInt (value);

    if (n <= 999)
        return juce::String (n);

    return juce::String ((float) n / 1000.0f, 1) + "k";
}

float textToFrequency (const juce::String& text)
{
    const auto value = text.getFloatValue();
    return text.containsAnyOf ("kK") ? value * 1000.0f : value;
}

juce::AudioParameterFloat* createFrequencyParameter (const juce::ParameterID& id, const juce::String& name,
                                                     float minHz, float maxHz, float defaultHz)
{
    return new juce::AudioParameterFloat (id, name, makeLogRange (minHz, maxHz), defaultHz,
                                          juce::AudioParameterFloatAttributes()
                                              .withLabel ("Hz")
                                              .withStringFromValueFunction (frequencyToText)
                                              .withValueFromStringFunction (textToFrequency));
}

//==============================================================================
juce::String IIRFilter::getTypeText (Type t)
{
    switch (t)
    {
        case peak:
            return "Peak";
        case lowPass:
            return "Low Pass";
        case highPass:
            return "High Pass";
        case lowPassButterworth:
            return "Low Pass Butterworth";
        case highPassButterworth:
            return "High Pass Butterworth";
        case lowShelf:
            return "Low Shelf";
        case highShelf:
            return "High Shelf";
        default:
            return "???";
    }
}

// The masks of all allowed types are combined in createParameters, so a parameter exists if any
// allowed type uses it; every mask includes cutoffBit, so cutoff always exists.
int IIRFilter::getParameterMask (Type t)
{
    switch (t)
    {
        case lowPass:
        case highPass:
            return cutoffBit | slopeBit | qBit;
        case lowPassButterworth:
        case highPassButterworth:
            return cutoffBit | slopeBit;
        case peak:
        case lowShelf:
        case highShelf:
        default:
            return cutoffBit | qBit | gainBit;
    }
}

// With a single type no type parameter is made; the timer polls designToAnnounce for changes made
// off the message thread.
IIRFilter::IIRFilter (Type t, bool withDisplayParameter)
    : Processor (1, 1)
    , hasDisplayParameter (withDisplayParameter)
{
    allowedTypes.add (t);
    createParameters (withDisplayParameter);
    updateCoefficients();
    startTimer (30);
}

// An empty list falls back to peak alone; this constructor always adds the display parameter.
IIRFilter::IIRFilter (const juce::Array<Type>& types)
    : Processor (1, 1)
    , hasDisplayParameter (true)
    , allowedTypes (types)
{
    jassert (! allowedTypes.isEmpty());

    if (allowedTypes.isEmpty())
        allowedTypes.add (peak);

    createParameters (true);
    updateCoefficients();
    startTimer (30);
}

IIRFilter::~IIRFilter()
{
    stopTimer();

    for (auto* parameter : getParameters())
        parameter->removeListener (this);
}

void IIRFilter::createParameters (bool withDisplayParameter)
{
    int mask = 0;
    juce::StringArray typeTexts;

    for (auto t : allowedTypes)
    {
        mask |= getParameterMask (t);
        typeTexts.add (getTypeText (t));
    }

    // bypass and crossFadeTime are made for every filter, which parameterValueChanged relies on
    // when it compares indices.
    addParameter (bypass = new juce::AudioParameterBool ({ "bypass", 1 }, "Bypass", false));

    if (withDisplayParameter)
        addParameter (display = new juce::AudioParameterBool ({ "display", 1 }, "Display in EQ curve view", true));

    // The choice index selects from allowedTypes, so the order of that list is the order of the
    // choices.
    if (allowedTypes.size() > 1)
        addParameter (type = new juce::AudioParameterChoice ({ "type", 1 }, "Type", typeTexts, 0));

    if ((mask & cutoffBit) != 0)
        addParameter (cutoff = createFrequencyParameter ({ "cutoff", 1 }, "Cutoff", 20.0f, 20000.0f, 1000.0f));

    // Steps of 6 dB/oct from 6 to 60 give filter orders 1 to 10 in makeDesign.
    if ((mask & slopeBit) != 0)
        addParameter (slope = new juce::AudioParameterFloat ({ "slope", 1 }, "Slope",
                                                             juce::NormalisableRange<float> (6.0f, 60.0f, 6.0f), 12.0f,
                                                             juce::AudioParameterFloatAttributes().withLabel ("dB/oct")));

    if ((mask & qBit) != 0)
    {
        // Puts Q = 1 at the middle of the normalised range: 1 lies at (1 - 0.1) / (10 - 0.1) =
        // 1/11 of the span, and (1/11) raised to this skew is 0.5.
        const auto skew = std::log (0.5f) / std::log (1.0f / 11.0f);
        addParameter (q = new juce::AudioParameterFloat ({ "q", 1 }, "Q",
                                                         juce::NormalisableRange<float> (0.1f, 10.0f, 0.0f, skew), 1.0f,
                                                         juce::AudioParameterFloatAttributes()
                                                             .withStringFromValueFunction (text3Decimals)));
    }

    if ((mask & gainBit) != 0)
        addParameter (gain = new juce::AudioParameterFloat ({ "gain", 1 }, "Gain",
                                                            juce::NormalisableRange<float> (-24.0f, 24.0f), 0.0f,
                                                            juce::AudioParameterFloatAttributes()
                                                                .withLabel ("dB")
                                                                .withStringFromValueFunction (signedText2Decimals)));

    addParameter (crossFadeTime = new juce::AudioParameterFloat ({ "crossFadeTime", 1 }, "Cross Fade Time",
                                                                 makeCentredRange (1.0f / 44100.0f, 0.1f, 0.5f), 0.05f,
                                                                 juce::AudioParameterFloatAttributes()
                                                                     .withLabel ("seconds")
                                                                     .withStringFromValueFunction (text3Decimals)));

    // Every parameter, including bypass and crossFadeTime, reports to parameterValueChanged.
    for (auto* parameter : getParameters())
        parameter->addListener (this);
}

IIRFilter::Type IIRFilter::getCurrentType() const
{
    if (type == nullptr)
        return allowedTypes.getFirst();

    // An index outside allowedTypes gives peak.
    const auto index = juce::roundToInt (type->getIndex());
    return juce::isPositiveAndBelow (index, allowedTypes.size()) ? allowedTypes[index] : peak;
}

void IIRFilter::makeDesign (CoefficientSet::Design& design, double rate) const
{
    // JUCE's designs, through their array forms so that nothing is allocated: automation may
    // call this on the audio thread.
    using Make = juce::dsp::IIR::ArrayCoefficients<float>;

    // Designs stay just below Nyquist: at Nyquist itself the poles of several designs sit on the
    // unit circle and the filter never settles (or grows).
    const auto f = juce::jmin ((float) rate * maxCutoffProportion, cutoff->get());
    // Missing parameters take neutral defaults: Q 1, 0 dB gain and order 2.
    const auto qValue = q != nullptr ? q->get() : 1.0f;
    const auto gainDb = gain != nullptr ? gain->get() : 0.0f;
    // For example, +6 dB gives 10^0.3, about 1.995; -100 dB or lower gives a factor of exactly
    // zero.
    const auto gainFactor = gainDb > -100.0f ? std::pow (10.0f, gainDb * 0.05f) : 0.0f;
    // For example, 18 dB/oct gives order 3: one first-order section and one second-order section.
    const auto order = slope != nullptr ? juce::roundToInt (slope->get() / 6.0f) : 2;

    design.clear();

    // Identical second-order sections share one coefficients object.
    const auto addPassSections = [&] (const std::array<float, 4>& firstOrder, const std::array<float, 6>& secondOrder)
    {
        // Order 10 gives five second-order sections, and order 9 gives one first-order section
        // plus four, which both fit maxDesignSections.
        if (order % 2 == 1)
            design.addFirstOrder (firstOrder);

        for (int i = 0; i < order / 2; ++i)
            design.addSecondOrder (secondOrder, i > 0);
    };

    // As juce::dsp::FilterDesign's Butterworth methods: a first-order section for an odd order,
    // then second-order sections with the Q of each pole pair.
    const auto addButterworthSections = [&] (bool highPass)
    {
        const auto addSecondOrder = [&] (double sectionQ)
        {
            design.addSecondOrder (highPass ? Make::makeHighPass (rate, f, static_cast<float> (sectionQ))
                                            : Make::makeLowPass (rate, f, static_cast<float> (sectionQ)));
        };

        if (order % 2 == 1)
        {
            design.addFirstOrder (highPass ? Make::makeFirstOrderHighPass (rate, f)
                                           : Make::makeFirstOrderLowPass (rate, f));

            // Odd order N: the Q of pair i is 1 / (2 cos((i+1)π/N)); for N = 3 that is 1 / (2 cos
            // 60°) = 1.
            for (int i = 0; i < order / 2; ++i)
                addSecondOrder (1.0 / (2.0 * std::cos ((i + 1.0) * juce::MathConstants<double>::pi / order)));
        }
        else
        {
            // Even order N: the Q of pair i is 1 / (2 cos((2i+1)π/2N)); N = 2 gives about 0.707,
            // and N = 4 gives about 0.541 and 1.307.
            for (int i = 0; i < order / 2; ++i)
                addSecondOrder (1.0 / (2.0 * std::cos ((2.0 * i + 1.0) * juce::MathConstants<double>::pi / (order * 2.0))));
        }
    };

    switch (getCurrentType())
    {
        case lowPass:
            addPassSections (Make::makeFirstOrderLowPass (rate, f), Make::makeLowPass (rate, f, qValue));
            break;

        case highPass:
            addPassSections (Make::makeFirstOrderHighPass (rate, f), Make::makeHighPass (rate, f, qValue));
            break;

        case lowPassButterworth:
            addButterworthSections (false);
            break;

        case highPassButterworth:
            addButterworthSections (true);
            break;

        // Shelves and the peak are always one second-order section that uses both Q and the gain
        // factor.
        case lowShelf:
            design.addSecondOrder (Make::makeLowShelf (rate, f, qValue, gainFactor));
            break;

        case highShelf:
            design.addSecondOrder (Make::makeHighShelf (rate, f, qValue, gainFactor));
            break;

        case peak:
        default:
            design.addSecondOrder (Make::makePeakFilter (rate, f, qValue, gainFactor));
            break;
    }
}

// Uses the member sampleRate, so prepareToPlay must store the new rate before calling this.
void IIRFilter::updateCoefficients()
{
    CoefficientSet::Design design;
    makeDesign (design, sampleRate);
    cascade.pushDesign (design);
}

void IIRFilter::announceDesign()
{
    // On the message thread the message goes out now; elsewhere the flag waits for the timer.
    if (juce::MessageManager::existsAndIsCurrentThread())
        sendChangeMessage();
    else
        designToAnnounce = true;
}

void IIRFilter::timerCallback()
{
    // exchange clears the flag as it reads it, so any number of changes between two ticks send one
    // message.
    if (designToAnnounce.exchange (false))
        sendChangeMessage();
}

void IIRFilter::setBypassFadeToState()
{
    // Jumps straight to the bypass state with no fade: the 50 ms length is the ramp used by later
    // switches, for example 2205 samples at 44.1 kHz.
    bypassFade.reset ((int) std::floor (sampleRate * 0.05));
    bypassFade.setCurrentAndTargetValue (bypass->get() ? 0.0f : 1.0f);
    bypassDelaySamples = 0;
}

void IIRFilter::prepareToPlay (double newSampleRate, int maximumBlockSize)
{
    // Changes still marked are taken by the first block (again, for a design: it changes nothing).
    sampleRate = newSampleRate;
    updateCoefficients();
    // getMagnitudeResponse designs at this rate, so readers follow the newest prepared rate.
    preparedRate.store (newSampleRate);
    announceDesign();

    cascade.prepare ({ newSampleRate, (juce::uint32) juce::jmax (0, maximumBlockSize), 2 });
    // Holds the dry copy for the bypass cross-fade; sized here so that blocks up to this size do
    // not allocate.
    dry.setSize (2, juce::jmax (0, maximumBlockSize), false, false, true);

    setBypassFadeToState();
}

void IIRFilter::reset()
{
    // Only marks the reset; the cascade is cleared on the audio thread at its next block.
    pendingChanges.fetch_or (resetChange, std::memory_order_release);
}

void IIRFilter::parameterValueChanged (int parameterIndex, float)
{
    // Any thread: the audio thread takes the change at the start of its next block.
    if (parameterIndex == bypass->getParameterIndex())
    {
        pendingChanges.fetch_or (bypassChange, std::memory_order_release);
    }
    else if (parameterIndex == crossFadeTime->getParameterIndex())
    {
        pendingChanges.fetch_or (crossFadeChange, std::memory_order_release);
    }
    else
    {
        // Every other parameter changes the design, and views are told so that they can redraw the
        // curve.
        pendingChanges.fetch_or (designChange, std::memory_order_release);
        announceDesign();
    }
}

void IIRFilter::applyBypassChange()
{
    const auto bypassed = bypass->get();
    const auto wet = bypassed ? 0.0f : 1.0f;

    // A switch to the state already reached, with no fade running, changes nothing.
    if (! bypassFade.isSmoothing() && bypassFade.getCurrentValue() == wet)
        return;

    // With delayedBypass, switching off holds the current mix for 50 ms before fading, for example
    // 2400 samples at 48 kHz.
    bypassDelaySamples = (delayedBypass && bypassed) ? juce::roundToInt (sampleRate * 0.05) : 0;
    bypassFade.setTargetValue (wet);

    // Switched on: the filter restarts from silence while it fades in.
    if (! bypassed)
        cascade.reset();
}

void IIRFilter::applyChanges (int changes)
{
    // The reset runs first, so a bypass change or design taken in the same block applies on top of
    // the cleared state.
    if ((changes & resetChange) != 0)
    {
        cascade.reset();
        setBypassFadeToState();
    }

    // A switch back on zeroes the cascade; a design taken after that starts from the zeroed
    // state, as it would have before it.
    if ((changes & bypassChange) != 0)
        applyBypassChange();

    if ((changes & crossFadeChange) != 0)
        cascade.setCrossFadeTime (crossFadeTime->get());

    if ((changes & designChange) != 0)
        updateCoefficients();
}

void IIRFilter::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    // The relaxed load is a cheap test; exchange takes every pending bit at once, and a bit set
    // after it waits for the next block.
    if (pendingChanges.load (std::memory_order_relaxed) != 0)
        applyChanges (pendingChanges.exchange (0, std::memory_order_acquire));

    // Only the first two channels are filtered or faded; any further channels pass through
    // untouched.
    const auto numChannels = juce::jmin (2, buffer.getNumChannels());
    const auto numSamples = buffer.getNumSamples();
    const auto fading = bypassDelaySamples > 0 || bypassFade.isSmoothing();

    // The fade's target, not the switch, says which state holds: a switch is stored a moment
    // before its listener starts the fade, and a block in between must not jump ahead of it.
    if (! fading && bypassFade.getTargetValue() == 0.0f)
        return;

    if (fading)
    {
        // Only allocates for a block larger than prepared.
        dry.setSize (2, numSamples, false, false, true);

        for (int ch = 0; ch < numChannels; ++ch)
            dry.copyFrom (ch, 0, buffer, ch, 0, numSamples);
    }

    juce::dsp::AudioBlock<float> block (buffer.getArrayOfWritePointers(), (size_t) numChannels, (size_t) numSamples);
    cascade.process (juce::dsp::ProcessContextReplacing<float> (block));

    if (! fading)
        return;

    for (int i = 0; i < numSamples; ++i)
    {
        float w;

        // During the hold, w stays at its current value; afterwards it moves one step per sample
        // toward the target. For example, w = 0.25 gives 0.75 dry plus 0.25 filtered.
        if (bypassDelaySamples > 0)
        {
            w = bypassFade.getCurrentValue();
            --bypassDelaySamples;
        }
        else
        {
            w = bypassFade.getNextValue();
        }

        for (int ch = 0; ch < numChannels; ++ch)
        {
            auto* out = buffer.getWritePointer (ch);
            out[i] = (1.0f - w) * dry.getSample (ch, i) + w * out[i];
        }
    }
}

void IIRFilter::getMagnitudeResponse (const juce::Array<double>& frequencies, juce::Array<double>& magnitudes)
{
    // The same design the audio thread makes from these parameters, at the rate its newest set
    // reports, in a set of the readers' own.
    const juce::ScopedLock sl (responseLock);
    CoefficientSet::Design design;
    const auto rate = preparedRate.load();
    makeDesign (design, rate);
    responseSet.assign (design);
    responseSet.sampleRate = rate;
    responseSet.getMagnitudeResponse (frequencies, magnitudes);
}
} // namespace tqfx
