/*
 * Checks on a full product that a session chunk carries both the parameter values and the selected
 * preset into a second instance. A user preset is saved, one value is then changed so the session
 * differs from it, and the chunk is restored, saved again and compared byte for byte.
 */
#include "PresetTestProduct.h"

#include <rider/OmbrelAudioProcessor.h>

#include <gtest/gtest.h>

using namespace qelo::test;

namespace
{
std::vector<float> valuesOf (const juce::AudioProcessor& p)
{
    std::vector<float> v;
    for (auto* parameter : p.getParameters())
        v.push_back (parameter->getValue());
    return v;
}
} // namespace

TEST (RiderSession, StateAndPresetComeBackInAFreshInstance)
{
    TemporaryKnownFolders folders;

    OmbrelAudioProcessor original;
    original.initialise();
    const auto& parameters = original.getParameters();
    original.globalEnable->setValueNotifyingHost (0.0f);
    // The loop leaves index 0 to the line above. Each other parameter gets 0.15 + 0.1·i, so
    // parameter 2 is saved in the preset at 0.35.
    for (int i = 1; i < parameters.size(); ++i)
        parameters[i]->setValueNotifyingHost (0.15f + 0.1f * (float) i);

    quietly ([&]
             { original.getPresetManager().savePreset ("Ride"); });
    EXPECT_TRUE (folders.user.getChildFile ("Velmar Audio/Ombrel/User Presets/Ride.Qelopr").existsAsFile());
    parameters[2]->setValueNotifyingHost (0.9f);

    juce::MemoryBlock first;
    original.getStateInformation (first);

    OmbrelAudioProcessor restored;
    restored.initialise();
    restored.setStateInformation (first.getData(), (int) first.getSize());

    EXPECT_EQ (valuesOf (restored), valuesOf (original));
    const auto current = restored.getPresetManager().getCurrentPreset();
    EXPECT_EQ (current.group, "User Presets");
    EXPECT_EQ (current.name, "Ride");
    EXPECT_TRUE (restored.getPresetManager().isModified());

    juce::MemoryBlock second;
    restored.getStateInformation (second);
    EXPECT_EQ (second, first);

    // Loading the preset puts back the values it was saved with.
    quietly ([&]
             { restored.getPresetManager().loadPreset (current.id); });
    // 0.35 is the value from the ramp at save time, not the 0.9 set afterwards.
    EXPECT_NEAR (restored.getParameters()[2]->getValue(), 0.35f, 1.0e-6f);
    EXPECT_FALSE (restored.getPresetManager().isModified());
}
