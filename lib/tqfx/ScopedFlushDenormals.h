#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <optional>

namespace tqfx
{
/** Switches denormal flushing on for a scope unless it is on already, as it is inside the
    plug-in's processBlock: writing the floating-point control register costs far more than
    reading it, and nodes run it once per block. */
class ScopedFlushDenormals
{
public:
    ScopedFlushDenormals()
    {
        if (! juce::FloatVectorOperations::areDenormalsDisabled())
            noDenormals.emplace();
    }

private:
    std::optional<juce::ScopedNoDenormals> noDenormals;

    JUCE_DECLARE_NON_COPYABLE (ScopedFlushDenormals)
};
} // namespace tqfx
