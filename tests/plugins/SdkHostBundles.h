#pragma once

// The built plug-in bundles, as the tests that host them on the VST3 interfaces alone load them.

#include "Vst3Module.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

struct SdkHostBundle
{
    const char* name;
    std::string path;
    // Plain values that break the product's rule between parameters, which its restore puts right.
    std::vector<std::pair<std::string, double>> ruleBreaking;
};

inline const std::vector<SdkHostBundle>& sdkHostBundles()
{
    static const std::vector<SdkHostBundle> list {
#ifdef OMBREL_VST3_PATH
        { "Ombrel", OMBREL_VST3_PATH, { { "targetLevel", 1.0 }, { "maxGain", 3.98 }, { "minGain", 0.26 } } },
#endif
#ifdef QELO_TONE_VST3_PATH
        { "Qelo Tone", QELO_TONE_VST3_PATH, { { "tone_hpf", 0.9 }, { "tone_lpf", 0.1 } } },
#endif
    };
    return list;
}

/** Loads the bundle's module and finds its audio effect class. */
inline testing::AssertionResult loadEffect (const SdkHostBundle& bundle, Vst3Module& module, Steinberg::PClassInfo& classInfo)
{
    if (! module.load (bundle.path))
        return testing::AssertionFailure() << module.getError();
    if (! module.findAudioEffectClass (classInfo))
        return testing::AssertionFailure() << "no audio effect class in " << bundle.path;
    return testing::AssertionSuccess();
}
