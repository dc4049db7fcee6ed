/*
 * Drives one plug-in instance through a host's life cycle: the constructor builds and links
 * component, processor and controller, prepare activates, process or processBlock run audio, and
 * the destructor undoes all of it in reverse. Constructor failures are kept in error rather than
 * thrown, and whatever was acquired before a failure is still released by the destructor. The
 * transport position, the process mode and the reused changesIn list are shared by the processing
 * calls.
 */
#include "PluginInstance.h"

#include <pluginterfaces/vst/ivstprocesscontext.h>

#include <algorithm>

using namespace Steinberg;

PluginInstance::PluginInstance (IPluginFactory& factory, const TUID classId, HostApplication& hostToUse)
    : host (hostToUse)
{
    void* object = nullptr;
    // Any failure below ends construction early; the pointers acquired so far stay set, so the
    // destructor can release them.
    if (factory.createInstance (classId, Vst::IComponent::iid, &object) != kResultOk || object == nullptr)
    {
        error = "the factory made no component";
        return;
    }
    component = static_cast<Vst::IComponent*> (object);
    if (component->initialize (static_cast<Vst::IHostApplication*> (&host)) != kResultOk)
    {
        error = "the component did not initialise";
        return;
    }
    if (component->queryInterface (Vst::IAudioProcessor::iid, (void**) &processor) != kResultOk)
    {
        error = "the component is no audio processor";
        return;
    }

    // A component that is its own controller answers this query; otherwise the controller is a
    // second object made from the class id the component names.
    if (component->queryInterface (Vst::IEditController::iid, (void**) &controller) != kResultOk)
    {
        TUID controllerId {};
        object = nullptr;
        if (component->getControllerClassId (controllerId) != kResultOk || factory.createInstance (controllerId, Vst::IEditController::iid, &object) != kResultOk || object == nullptr)
        {
            error = "no edit controller";
            return;
        }
        controller = static_cast<Vst::IEditController*> (object);
        // Set before initialising, so the destructor terminates this controller even when its
        // initialize fails.
        separateController = true;
        if (controller->initialize (static_cast<Vst::IHostApplication*> (&host)) != kResultOk)
        {
            error = "the edit controller did not initialise";
            return;
        }
        // Connection is optional: the two are linked in both directions only when both expose a
        // connection point.
        component->queryInterface (Vst::IConnectionPoint::iid, (void**) &componentConnection);
        controller->queryInterface (Vst::IConnectionPoint::iid, (void**) &controllerConnection);
        if (componentConnection != nullptr && controllerConnection != nullptr)
        {
            componentConnection->connect (controllerConnection);
            controllerConnection->connect (componentConnection);
        }
    }
    controller->setComponentHandler (&host);

    Vst::SpeakerArrangement stereo = Vst::SpeakerArr::kStereo;
    // A refused stereo layout marks the instance invalid, yet the buses are still activated.
    if (processor->setBusArrangements (&stereo, 1, &stereo, 1) != kResultTrue)
        error = "the plug-in refused stereo in and out";
    component->activateBus (Vst::kAudio, Vst::kInput, 0, true);
    component->activateBus (Vst::kAudio, Vst::kOutput, 0, true);
}

// Tears down in reverse: processing and activation off, connections broken both ways, then each
// interface released.
PluginInstance::~PluginInstance()
{
    stop();
    if (componentConnection != nullptr && controllerConnection != nullptr)
    {
        componentConnection->disconnect (controllerConnection);
        controllerConnection->disconnect (componentConnection);
    }
    if (componentConnection != nullptr)
        componentConnection->release();
    if (controllerConnection != nullptr)
        controllerConnection->release();
    if (controller != nullptr)
    {
        controller->setComponentHandler (nullptr);
        // A controller that is the component itself is terminated once, through the component
        // below.
        if (separateController)
            controller->terminate();
        controller->release();
    }
    if (processor != nullptr)
        processor->release();
    if (component != nullptr)
    {
        component->terminate();
        component->release();
    }
}

// Order matters: processing is set up while inactive, then the component is activated and
// processing switched on; a failure returns false with the instance left inactive.
bool PluginInstance::prepare (double rate, int maxBlockSize, bool offline)
{
    stop();
    sampleRate = rate;
    maxBlock = maxBlockSize;
    // Each preparation restarts the transport at sample 0.
    position = 0;
    processMode = offline ? Vst::kOffline : Vst::kRealtime;

    Vst::ProcessSetup setup { processMode, Vst::kSample32, maxBlockSize, rate };
    if (processor->setupProcessing (setup) != kResultOk)
        return false;
    if (component->setActive (true) != kResultOk)
        return false;
    active = true;
    processor->setProcessing (true);
    return true;
}

void PluginInstance::stop()
{
    // Stopping an instance that is already stopped does nothing, so prepare and the destructor may
    // call this freely.
    if (! active)
        return;
    processor->setProcessing (false);
    component->setActive (false);
    active = false;
}

// Input and output are channel-major: channel 1 starts at index frames. With frames 1000 and
// blockSize 480 the blocks are 480, 480 and 40 samples, each copied through scratch buffers of
// blockSize.
bool PluginInstance::process (const std::vector<float>& input, std::vector<float>& output, int frames, int blockSize,
                              const std::vector<std::pair<Vst::ParamID, double>>& changes)
{
    // Output is zeroed to two channels of frames, so a failure part way leaves silence after the
    // last good block.
    output.assign ((size_t) frames * 2, 0.0f);
    std::vector<float> in[2], out[2];
    for (int ch = 0; ch < 2; ++ch)
    {
        in[ch].resize ((size_t) blockSize);
        out[ch].resize ((size_t) blockSize);
    }

    for (int start = 0; start < frames; start += blockSize)
    {
        const int n = std::min (blockSize, frames - start);
        float* inputs[2] = { in[0].data(), in[1].data() };
        float* outputs[2] = { out[0].data(), out[1].data() };
        for (int ch = 0; ch < 2; ++ch)
            std::copy_n (input.begin() + (ptrdiff_t) ch * frames + start, n, in[ch].begin());

        // Cleared for every block, so the host's changes reach the plug-in only at sample offset 0
        // of the first block.
        changesIn.clear();
        if (start == 0)
            for (const auto& [id, value] : changes)
            {
                int32 index = 0;
                if (auto* queue = changesIn.addParameterData (id, index))
                    queue->addPoint (0, value, index);
            }

        if (! processBlock (inputs, outputs, n, &changesIn, nullptr, true))
            return false;

        for (int ch = 0; ch < 2; ++ch)
            std::copy_n (out[ch].begin(), n, output.begin() + (ptrdiff_t) ch * frames + start);
    }
    return true;
}

// Wraps one block in a single stereo bus and a context at a fixed 120 BPM in 4/4; the project
// position moves on only when playing, so a stopped block reports the same time again.
bool PluginInstance::processBlock (float* const* inputs, float* const* outputs, int numSamples, Vst::IParameterChanges* changes,
                                   Vst::IParameterChanges* changesOut, bool playing)
{
    Vst::AudioBusBuffers inBus {}, outBus {};
    inBus.numChannels = outBus.numChannels = 2;
    inBus.channelBuffers32 = const_cast<float**> (inputs);
    outBus.channelBuffers32 = const_cast<float**> (outputs);

    Vst::ProcessContext context {};
    context.state = (playing ? Vst::ProcessContext::kPlaying : 0) | Vst::ProcessContext::kTempoValid | Vst::ProcessContext::kTimeSigValid;
    context.sampleRate = sampleRate;
    context.projectTimeSamples = position;
    context.tempo = 120.0;
    context.timeSigNumerator = 4;
    context.timeSigDenominator = 4;

    Vst::ProcessData data {};
    data.processMode = processMode;
    data.symbolicSampleSize = Vst::kSample32;
    data.numSamples = numSamples;
    data.numInputs = 1;
    data.numOutputs = 1;
    data.inputs = &inBus;
    data.outputs = &outBus;
    data.inputParameterChanges = changes;
    data.outputParameterChanges = changesOut;
    data.processContext = &context;

    if (processor->process (data) != kResultOk)
        return false;
    if (playing)
        position += numSamples;
    return true;
}

// Zero samples and no buses or context, only the two parameter lists.
bool PluginInstance::flushParameters (Vst::IParameterChanges* changes, Vst::IParameterChanges* changesOut)
{
    Vst::ProcessData data {};
    data.processMode = processMode;
    data.symbolicSampleSize = Vst::kSample32;
    data.inputParameterChanges = changes;
    data.outputParameterChanges = changesOut;
    return processor->process (data) == kResultOk;
}

// Only the component's state is saved; the controller is not asked for its own.
bool PluginInstance::saveState (std::vector<char>& state)
{
    MemoryStream stream;
    if (component->getState (&stream) != kResultOk)
        return false;
    state = stream.data;
    return true;
}

bool PluginInstance::restoreState (const std::vector<char>& state)
{
    // Each reader gets its own stream over the same bytes, so the component's reads do not shift
    // where the controller starts.
    MemoryStream forComponent (state), forController (state);
    if (component->setState (&forComponent) != kResultOk)
        return false;
    // The controller learns the state too; its answer is not a host's business (JUCE's says
    // "not implemented", as its controller shares the processor's parameters).
    if (separateController)
        controller->setComponentState (&forController);
    return true;
}
