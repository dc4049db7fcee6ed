#pragma once

#include "HostObjects.h"

#include <pluginterfaces/base/ipluginbase.h>
#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivsteditcontroller.h>
#include <pluginterfaces/vst/ivstmessage.h>

#include <string>
#include <vector>

/** One instance of an audio effect class of a VST3 factory, driven as a host drives it: component
    and edit controller (connected when separate), stereo buses, processing in blocks with the
    host's parameter changes, component state. */
class PluginInstance
{
public:
    PluginInstance (Steinberg::IPluginFactory& factory, const Steinberg::TUID classId, HostApplication& host);
    ~PluginInstance();

    bool isValid() const { return error.empty(); }
    const std::string& getError() const { return error; }

    Steinberg::Vst::IComponent* getComponent() const { return component; }
    Steinberg::Vst::IEditController* getController() const { return controller; }

    /** setupProcessing (real-time or offline), activation and processing on. */
    bool prepare (double sampleRate, int maxBlockSize, bool offline = false);

    /** Processes two channels (channel-major, frames each) in blocks of blockSize; the changes
        are handed over with the first block. */
    bool process (const std::vector<float>& input, std::vector<float>& output, int frames, int blockSize,
                  const std::vector<std::pair<Steinberg::Vst::ParamID, double>>& changes);

    /** One block of two channels, with the host's parameter changes for it and room for the
        plug-in's; the transport plays or stands still. */
    bool processBlock (float* const* inputs, float* const* outputs, int numSamples, Steinberg::Vst::IParameterChanges* changes,
                       Steinberg::Vst::IParameterChanges* changesOut, bool playing);

    /** A call with parameter changes and no audio, as a host flushes parameters. */
    bool flushParameters (Steinberg::Vst::IParameterChanges* changes, Steinberg::Vst::IParameterChanges* changesOut);

    /** Processing off and deactivation. */
    void stop();

    bool saveState (std::vector<char>& state);
    bool restoreState (const std::vector<char>& state);

private:
    HostApplication& host;
    Steinberg::Vst::IComponent* component = nullptr;
    Steinberg::Vst::IAudioProcessor* processor = nullptr;
    Steinberg::Vst::IEditController* controller = nullptr;
    Steinberg::Vst::IConnectionPoint* componentConnection = nullptr;
    Steinberg::Vst::IConnectionPoint* controllerConnection = nullptr;
    bool separateController = false, active = false;
    double sampleRate = 44100.0;
    Steinberg::int32 processMode = Steinberg::Vst::kRealtime;
    int maxBlock = 0;
    std::string error;
    ParameterChanges changesIn;
    Steinberg::int64 position = 0;

    PluginInstance (const PluginInstance&) = delete;
    PluginInstance& operator= (const PluginInstance&) = delete;
};
