#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <optional>

namespace tqfx
{
/** Switches denormal flushing on for a scope unless it is on already, as it is inside the
    plug-in's processBlock: writing the floating-point control register costs far more than
    reading it, and reading it costs more than remembering it. A scope inside another one on the
    same thread (a node inside the plug-in's processBlock) touches no register at all. */
class ScopedFlushDenormals
{
public:
    ScopedFlushDenormals()
    {
        if (depth++ > 0)
            return;

        if (! juce::FloatVectorOperations::areDenormalsDisabled())
            noDenormals.emplace();
    }

    ~ScopedFlushDenormals() { --depth; }

private:
    static inline thread_local int depth = 0;
    std::optional<juce::ScopedNoDenormals> noDenormals;

    JUCE_DECLARE_NON_COPYABLE (ScopedFlushDenormals)
};
} // namespace tqfx
