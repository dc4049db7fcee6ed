/*
 * Builds the tone processor: five modes, nine percent knobs and an audio graph of tqfx nodes.
 * buildGraph chains input gain and meter, a high-pass and a low-pass pre filter, and a tone
 * subgraph, then output gain and meter. The tone subgraph runs six equaliser bands in series and
 * an exciter, both summed at a trim, and ParamMappers turn each knob into node parameters.
 * parameterValueChanged routes changes: the mode and the gain knobs announce an equaliser change,
 * and the two filter knobs run keepFiltersApart, then updateFilterSwitches. A ParameterRuleGuard
 * carries the rule's knob moves, and state saving and restoring are wrapped so the rule neither
 * hides moves nor disturbs stored values.
 */
#include "QeloToneAudioProcessor.h"
#include "editor/QeloToneAudioProcessorEditor.h"

#include <editor/ResizableEditor.h>
#include <processor/ProductInfo.h>
#include <processor/ValueTexts.h>
#include <tqfx/Compressor.h>
#include <tqfx/FFTDisplay.h>
#include <tqfx/Gain.h>
#include <tqfx/Graph.h>
#include <tqfx/IIRFilter.h>
#include <tqfx/ParamMapper.h>
#include <tqfx/VolumeMeter.h>

#include <cmath>

// A function-local static, built on the first call and returned by reference on every later one.
const ProductInfo& getProductInfo()
{
    static const ProductInfo info { "Qelo Tone", "Qelo Tone", "Qelo Pro", "Qelo Pro - User Guide.pdf", "1.0.3" };
    return info;
}

namespace
{
const float nodeGainMaximum = std::pow (10.0f, 1.2f); // +24 dB

// The knobs of the three equaliser pairs, low to high.
const char* const gainKnobIDs[] = { "tone_low", "tone_mid", "tone_high" };

// Below this distance in octaves the filter rule moves the other knob to exactly half an octave.
constexpr float minimumFilterDistance = 0.49f;
// A push lands the pair 0.5 octave apart, above the 0.49 threshold. The handler call that the push
// sets off for the moved knob therefore finds the pair far enough apart.
constexpr float filterDistance = 0.5f;

// Every tone knob is a linear float (interval 0, skew 1) shown in percent; signed knobs use the
// signed formatter.
std::unique_ptr<juce::AudioParameterFloat> toneParameter (const char* id, const char* name, float minimum, float maximum,
                                                          float defaultValue, bool isSigned)
{
    return std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { id, 1 }, name,
                                                        juce::NormalisableRange<float> (minimum, maximum, 0.0f, 1.0f), defaultValue,
                                                        juce::AudioParameterFloatAttributes()
                                                            .withLabel ("%")
                                                            .withStringFromValueFunction (isSigned ? signedPercentValueToText : percentValueToText)
                                                            .withValueFromStringFunction (tqfx::percentTextToValue));
}

// Writes a node switch only when its on/off state differs, telling the node but not the host.
void setSwitch (juce::AudioParameterBool& parameter, bool on)
{
    // setValue is private in AudioParameterBool, so it is reached through the base class.
    // Listeners are then told directly, without going through the host.
    auto& p = static_cast<juce::AudioProcessorParameter&> (parameter);
    // The on/off state is read with a 0.5 threshold. An unchanged state writes nothing, so
    // repeated calls send no messages.
    if ((p.getValue() >= 0.5f) == on)
        return;

    const float value = on ? 1.0f : 0.0f;
    p.setValue (value);
    p.sendValueChangedMessageToListeners (value);
}

// The cutoff in Hz that a knob value gives through its mapper.
float mappedCutoff (const tqfx::ParamMapper& mapper, juce::AudioParameterFloat& cutoff, float knobValue)
{
    // The mapper's output is clamped to 0..1 before the cutoff parameter turns it into Hz.
    const auto normalised = juce::jlimit (0.0f, 1.0f, mapper.mapValue (knobValue, &cutoff));
    return cutoff.convertFrom0to1 (normalised);
}
} // namespace

//==============================================================================
QeloToneAudioProcessor::QeloToneAudioProcessor() = default;

QeloToneAudioProcessor::~QeloToneAudioProcessor()
{
    // These are the eight filters buildGraph registered with addChangeListener. They are null when
    // buildGraph never ran, so null entries are skipped.
    for (auto* filter : { tonePreHPF, tonePreLPF, eqBand[0], eqBand[1], eqBand[2], eqBand[3], eqBand[4], eqBand[5] })
        if (filter != nullptr)
            filter->removeChangeListener (this);
}

const juce::String QeloToneAudioProcessor::getName() const
{
    return getProductInfo().name;
}

juce::AudioProcessorEditor* QeloToneAudioProcessor::createEditor()
{
    // The editor is made at scale 1, and its content is initialised before it is returned.
    auto* editor = new ResizableEditor<QeloToneAudioProcessorEditor> (*this, 1.0f);
    editor->content->initialise();
    return editor;
}

juce::Array<ModeInfo> QeloToneAudioProcessor::getModes()
{
    return {
        ModeInfo { "MODERN", "Modern", 0 },
        ModeInfo { "CLEAR", "Clear", 1 },
        ModeInfo { "VINTAGE", "Vintage", 2 },
        ModeInfo { "NYC", "NYC", 3 },
        ModeInfo { "SHAPER", "Shaper", 4 },
    };
}

void QeloToneAudioProcessor::createParameters (juce::AudioProcessorValueTreeState::ParameterLayout& layout)
{
    // Base parameters are added first, so these nine knobs come after them in the layout's order.
    IndividualAudioProcessor::createParameters (layout);

    // The layout takes ownership, so the members keep raw pointers to parameters they do not own.
    auto add = [&layout] (std::unique_ptr<juce::AudioParameterFloat> parameter)
    {
        auto* p = parameter.get();
        layout.add (std::move (parameter));
        return p;
    };

    toneLow = add (toneParameter ("tone_low", "Tone Low", -1.0f, 1.0f, 0.0f, true));
    toneMid = add (toneParameter ("tone_mid", "Tone Mid", -1.0f, 1.0f, 0.0f, true));
    toneHigh = add (toneParameter ("tone_high", "Tone High", -1.0f, 1.0f, 0.0f, true));
    toneLowFreq = add (toneParameter ("tone_low_freq", "Tone Low Freq", -1.0f, 1.0f, 0.0f, true));
    toneMidFreq = add (toneParameter ("tone_mid_freq", "Tone Mid Freq", -1.0f, 1.0f, 0.0f, true));
    toneHighFreq = add (toneParameter ("tone_high_freq", "Tone High Freq", -1.0f, 1.0f, 0.0f, true));
    toneLPF = add (toneParameter ("tone_lpf", "LPF Freq", 0.0f, 1.0f, 1.0f, false));
    toneHPF = add (toneParameter ("tone_hpf", "HPF Freq", 0.0f, 1.0f, 0.0f, false));
    toneExciterGain = add (toneParameter ("tone_exciter_gain", "Air Amount", 0.0f, 1.0f, 0.0f, false));

    // A knob the rule moves gets what its listeners here would do: this processor's rules, then
    // its mapper.
    filterRule = std::make_unique<ParameterRuleGuard> (juce::Array<juce::AudioParameterFloat*> { toneHPF, toneLPF },
                                                       [this] (int index)
                                                       {
                                                           // The moved knob is passed through this processor's
                                                           // handler, then its own mapper is refreshed. Any
                                                           // index other than the low-pass knob's selects the
                                                           // high-pass mapper.
                                                           parameterValueChanged (index, getParameters()[index]->getValue());
                                                           if (auto* mapper = index == toneLPF->getParameterIndex() ? toneLPFParamMapper : toneHPFParamMapper)
                                                               mapper->update();
                                                       });
}

void QeloToneAudioProcessor::buildGraph()
{
    // Both the process lock and the message-thread lock are held for the whole build, so it never
    // runs alongside code holding either lock.
    const juce::ScopedLock sl (processLock);
    const juce::MessageManagerLock mml;

    IndividualAudioProcessor::buildGraph();

    // Pre filters and their knob mappers, in the top graph.
    const auto addPreFilter = [this] (tqfx::IIRFilter::Type type, const char* name)
    {
        // Each pre filter reports its changes to this processor, and changeListenerCallback
        // forwards them to eqChangeBroadcaster.
        auto* filter = new tqfx::IIRFilter (type, true);
        graph.addProcessor (filter);
        filter->setName (name);
        filter->delayedBypass = true;
        filter->addChangeListener (this);
        return filter;
    };

    tonePreHPF = addPreFilter (tqfx::IIRFilter::highPassButterworth, "tonePreHPF");
    tonePreLPF = addPreFilter (tqfx::IIRFilter::lowPassButterworth, "tonePreLPF");

    // Each filter knob's mapper drives only its own filter's cutoff. keepFiltersApart uses the
    // same mappers to turn knob values into Hz and back.
    toneHPFParamMapper = new tqfx::ParamMapper (toneHPF, { { tonePreHPF, tonePreHPF->cutoff, 0 } }, false);
    graph.addProcessor (toneHPFParamMapper);
    toneHPFParamMapper->setName ("toneHPFParamMapper");

    toneLPFParamMapper = new tqfx::ParamMapper (toneLPF, { { tonePreLPF, tonePreLPF->cutoff, 0 } }, false);
    graph.addProcessor (toneLPFParamMapper);
    toneLPFParamMapper->setName ("toneLPFParamMapper");

    toneGraph = new tqfx::Graph();
    graph.addProcessor (toneGraph);
    toneGraph->setName ("toneGraph");

    // The six equaliser bands in a chain, then the analyser on the last one.
    for (int i = 0; i < 6; ++i)
    {
        // Band 0 alone carries a high-pass type besides its peak.
        auto* band = i == 0 ? new tqfx::IIRFilter (juce::Array<tqfx::IIRFilter::Type> { tqfx::IIRFilter::peak, tqfx::IIRFilter::highPassButterworth })
                            : new tqfx::IIRFilter (juce::Array<tqfx::IIRFilter::Type> { tqfx::IIRFilter::peak });
        eqBand[i] = band;
        toneGraph->addProcessor (band);
        band->setName ("eqBand[" + juce::String (i) + "]");
        band->addChangeListener (this);
        // Band 0 takes the subgraph input and each later band takes the one before it, so the
        // bands run in series from 0 to 5.
        toneGraph->connect (i == 0 ? toneGraph->audioInputNode->nodeID : eqBand[i - 1]->nodeID, band->nodeID);
    }

    eqFFTDisplay = new tqfx::FFTDisplay();
    toneGraph->addProcessor (eqFFTDisplay);
    eqFFTDisplay->setName ("eqFFTDisplay");
    // The analyser reads band 5, after all six bands.
    toneGraph->connect (eqBand[5]->nodeID, eqFFTDisplay->nodeID);

    // Each gain knob drives the gain and Q of two bands, each frequency knob their cutoffs.
    juce::AudioParameterFloat* const gainKnobs[] = { toneLow, toneMid, toneHigh };
    juce::AudioParameterFloat* const frequencyKnobs[] = { toneLowFreq, toneMidFreq, toneHighFreq };
    constexpr int gainFlags = tqfx::ParamMapper::symmetricSkew | tqfx::ParamMapper::floorAndCeiling;
    constexpr int qFlags = tqfx::ParamMapper::floorAndCeiling;

    for (int k = 0; k < 3; ++k)
    {
        // Pair k is bands 2k and 2k+1; for example, k = 1 drives bands 2 and 3.
        auto* lower = eqBand[2 * k];
        auto* upper = eqBand[2 * k + 1];
        using Target = tqfx::ParamMapper::Target;
        const juce::Array<Target> targets {
            Target { lower, lower->gain, gainFlags },
            Target { lower, lower->q, qFlags },
            Target { upper, upper->gain, gainFlags },
            Target { upper, upper->q, qFlags },
        };
        eqParamMapper[k] = new tqfx::ParamMapper (gainKnobs[k], targets, true);
        toneGraph->addProcessor (eqParamMapper[k]);
        eqParamMapper[k]->setName ("eqParamMapper[" + juce::String (gainKnobIDs[k]) + "]");
    }

    for (int k = 0; k < 3; ++k)
    {
        auto* lower = eqBand[2 * k];
        auto* upper = eqBand[2 * k + 1];
        using Target = tqfx::ParamMapper::Target;
        const juce::Array<Target> targets {
            Target { lower, lower->cutoff, 0 },
            Target { upper, upper->cutoff, 0 },
        };
        eqFreqParamMapper[k] = new tqfx::ParamMapper (frequencyKnobs[k], targets, false);
        toneGraph->addProcessor (eqFreqParamMapper[k]);
        // Named after the gain knob of the same pair, the name the mode presets address.
        eqFreqParamMapper[k]->setName ("eqFreqParamMapper[" + juce::String (gainKnobIDs[k]) + "]");
    }

    // The exciter: the scaled input plus two compressed high-passed branches.
    exciterGraph = new tqfx::Graph();
    toneGraph->addProcessor (exciterGraph);
    exciterGraph->setName ("exciterGraph");

    const auto addToExciter = [this] (auto* node, const char* name)
    {
        exciterGraph->addProcessor (node);
        node->setName (name);
        return node;
    };

    exciterGain = addToExciter (new tqfx::Gain (0.0f, nodeGainMaximum, 1.0f), "exciterGain");
    exciterFilterA = addToExciter (new tqfx::IIRFilter (tqfx::IIRFilter::highPassButterworth, false), "exciterFilterA");
    exciterFilterB = addToExciter (new tqfx::IIRFilter (tqfx::IIRFilter::highPassButterworth, false), "exciterFilterB");
    exciterCompressorC = addToExciter (new tqfx::Compressor (0), "exciterCompressorC");
    exciterCompressorD = addToExciter (new tqfx::Compressor (0), "exciterCompressorD");
    exciterCompressorE = addToExciter (new tqfx::Compressor (0), "exciterCompressorE");
    // The Air Amount knob drives only exciterGain's gain, which scales the direct copy and both
    // branches together.
    exciterParamMapper = addToExciter (new tqfx::ParamMapper (toneExciterGain, { { exciterGain, exciterGain->gain, 0 } }, false),
                                       "exciterParamMapper");

    const auto exciterInput = exciterGraph->audioInputNode->nodeID;
    const auto exciterOutput = exciterGraph->audioOutputNode->nodeID;
    // Three paths leave exciterGain and meet at the exciter output: the gain itself, filter A into
    // compressor C, and filter B into compressors D and E in series.
    exciterGraph->connect (exciterInput, exciterGain->nodeID);
    exciterGraph->connect (exciterGain->nodeID, exciterOutput);
    exciterGraph->connect (exciterGain->nodeID, exciterFilterA->nodeID);
    exciterGraph->connect (exciterFilterA->nodeID, exciterCompressorC->nodeID);
    exciterGraph->connect (exciterCompressorC->nodeID, exciterOutput);
    exciterGraph->connect (exciterGain->nodeID, exciterFilterB->nodeID);
    exciterGraph->connect (exciterFilterB->nodeID, exciterCompressorD->nodeID);
    exciterGraph->connect (exciterCompressorD->nodeID, exciterCompressorE->nodeID);
    exciterGraph->connect (exciterCompressorE->nodeID, exciterOutput);

    // The trim sums the equalised signal and the exciter.
    toneTrim = new tqfx::Gain (0.0f, nodeGainMaximum, 1.0f);
    toneGraph->addProcessor (toneTrim);
    toneTrim->setName ("toneTrim");
    // toneTrim receives both band 5 and the exciter. The exciter is fed the subgraph input, so it
    // works on the signal before equalisation.
    toneGraph->connect (eqBand[5]->nodeID, toneTrim->nodeID);
    toneGraph->connect (toneTrim->nodeID, toneGraph->audioOutputNode->nodeID);
    toneGraph->connect (toneGraph->audioInputNode->nodeID, exciterGraph->nodeID);
    toneGraph->connect (exciterGraph->nodeID, toneTrim->nodeID);

    // The top chain.
    graph.connect (graph.audioInputNode->nodeID, inputGainNode->nodeID);
    graph.connect (inputGainNode->nodeID, inputMeterNode->nodeID);
    graph.connect (inputMeterNode->nodeID, tonePreHPF->nodeID);
    graph.connect (tonePreHPF->nodeID, tonePreLPF->nodeID);
    graph.connect (tonePreLPF->nodeID, toneGraph->nodeID);
    graph.connect (toneGraph->nodeID, outputGainNode->nodeID);
    graph.connect (outputGainNode->nodeID, outputMeterNode->nodeID);
    graph.connect (outputMeterNode->nodeID, graph.audioOutputNode->nodeID);

    // Everything is "Global" except the tone module.
    graph.setTag ("Global");
    // Only the five top-level tone nodes are retagged; nodes inside toneGraph get no tag of their
    // own here.
    for (tqfx::Processor* node : { static_cast<tqfx::Processor*> (tonePreHPF), static_cast<tqfx::Processor*> (tonePreLPF),
                                   static_cast<tqfx::Processor*> (toneHPFParamMapper), static_cast<tqfx::Processor*> (toneLPFParamMapper),
                                   static_cast<tqfx::Processor*> (toneGraph) })
        node->setTag ("Tone");

    // The global preset is applied first, then the tone load preset, both before the parameter
    // push below.
    applyBackgroundPreset ("global", {});
    applyBackgroundPreset ("QeloTone_Tone_onLoad", {});

    // Push every parameter once: this applies the current mode and runs the filter rules.
    for (int i = 0; i < getParameters().size(); ++i)
        parameterValueChanged (i, -1.0f);
}

//==============================================================================
void QeloToneAudioProcessor::parameterValueChanged (int parameterIndex, float newValue)
{
    // Enable switch, trims and the mode's background preset.
    IndividualAudioProcessor::parameterValueChanged (parameterIndex, newValue);

    // Changes arriving before buildGraph made the tone graph are handled by the base class alone.
    if (toneGraph == nullptr)
        return;

    // A mode change refreshes both the equaliser view and the filter switches, then stops.
    if (parameterIndex == modeParameter->getParameterIndex())
    {
        notifyEqualiserChanged();
        updateFilterSwitches();
        return;
    }

    if (parameterIndex == toneLow->getParameterIndex() || parameterIndex == toneMid->getParameterIndex() || parameterIndex == toneHigh->getParameterIndex())
    {
        notifyEqualiserChanged();
        return;
    }

    if (parameterIndex == toneHPF->getParameterIndex() || parameterIndex == toneLPF->getParameterIndex())
    {
        // The rule is skipped while this thread restores a state, and while filterRule reports
        // that it is announcing this knob. The switches update in every case.
        if (stateReplacingThread.load() != juce::Thread::getCurrentThreadId() && ! filterRule->isAnnouncing (parameterIndex))
            keepFiltersApart (parameterIndex);
        updateFilterSwitches();
    }
}

std::unique_ptr<juce::XmlElement> QeloToneAudioProcessor::copyStateAsXml()
{
    // The state tree learns of a knob the rule moved from the knob's listeners.
    filterRule->announceMoves();
    return IndividualAudioProcessor::copyStateAsXml();
}

void QeloToneAudioProcessor::replaceStateFromXml (const juce::XmlElement& xml)
{
    // The rule would measure the first filter knob restored against the other's old value and
    // push one of them off its stored value (for good, when the other then sits at its end).
    stateReplacingThread = juce::Thread::getCurrentThreadId();
    // stateReplacingThread holds this thread's id only for the base restore. Filter changes made
    // by other threads meanwhile still run the rule.
    IndividualAudioProcessor::replaceStateFromXml (xml);
    stateReplacingThread = nullptr;

    // The rule leaves the knobs closer than it allows only with the knob it pushes at the end of
    // its range; such a pair stays as stored.
    if (toneLPF->get() < toneLPF->range.end && toneHPF->get() > toneHPF->range.start)
        keepFiltersApart (toneHPF->getParameterIndex());

    // The switches follow the restored knob values whether or not the rule moved one.
    updateFilterSwitches();
}

void QeloToneAudioProcessor::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    // Only filter nodes trigger a broadcast; any other source is ignored.
    if (dynamic_cast<tqfx::IIRFilter*> (source) != nullptr)
        eqChangeBroadcaster.sendChangeMessage();
}

void QeloToneAudioProcessor::notifyEqualiserChanged()
{
    // A message is sent directly only on the message thread. From any other thread a flag waits
    // for timerCallback, which sends one message however many changes arrived.
    if (juce::MessageManager::existsAndIsCurrentThread())
        eqChangeBroadcaster.sendChangeMessage();
    else
        equaliserChangePending.store (true);
}

void QeloToneAudioProcessor::timerCallback()
{
    IndividualAudioProcessor::timerCallback();

    // exchange reads and clears the flag in one step, so a change flagged between the two is not
    // lost.
    if (equaliserChangePending.exchange (false))
        eqChangeBroadcaster.sendChangeMessage();
}

// Example: with the low-pass at 1000 Hz and the high-pass moved to 800 Hz, the distance is
// log2(1.25) ≈ 0.32 octave, below 0.49. The low-pass knob is then set to the value that maps to
// 800 · 2^0.5 ≈ 1131 Hz.
void QeloToneAudioProcessor::keepFiltersApart (int parameterIndex)
{
    const bool highPassMoved = parameterIndex == toneHPF->getParameterIndex();
    // Any index other than the two filter knobs' does nothing.
    if (! highPassMoved && parameterIndex != toneLPF->getParameterIndex())
        return;

    const auto lowPassHz = mappedCutoff (*toneLPFParamMapper, *tonePreLPF->cutoff, toneLPF->get());
    const auto highPassHz = mappedCutoff (*toneHPFParamMapper, *tonePreHPF->cutoff, toneHPF->get());

    // Distance is measured in octaves, as log2 of the low-pass to high-pass cutoff ratio; a
    // low-pass below the high-pass gives a negative distance.
    if (std::log2 (lowPassHz) - std::log2 (highPassHz) >= minimumFilterDistance)
        return;

    // Assigning the other knob calls this handler again for it when its value changes.
    if (highPassMoved)
        filterRule->set (*toneLPF, toneLPFParamMapper->inverseMapValue (std::exp2 (std::log2 (highPassHz) + filterDistance), tonePreLPF->cutoff));
    else
        filterRule->set (*toneHPF, toneHPFParamMapper->inverseMapValue (std::exp2 (std::log2 (lowPassHz) - filterDistance), tonePreHPF->cutoff));
}

void QeloToneAudioProcessor::updateFilterSwitches()
{
    // Strict comparisons: 0.01 keeps the high-pass on, 0.99 keeps the low-pass on.
    const bool highPassOpen = toneHPF->get() < 0.01f;
    const bool lowPassOpen = toneLPF->get() > 0.99f;

    // Each filter is bypassed exactly when its knob sits at its open end, and its display is on
    // exactly when it is not bypassed. For example, a high-pass knob at 0.005 bypasses the
    // high-pass and hides its display.
    setSwitch (*tonePreHPF->bypass, highPassOpen);
    setSwitch (*tonePreHPF->display, ! highPassOpen);
    setSwitch (*tonePreLPF->bypass, lowPassOpen);
    setSwitch (*tonePreLPF->display, ! lowPassOpen);
}
