#pragma once

#include "FFTKit.h"

#include <juce_events/juce_events.h>

namespace tqconv
{
/** The process-wide setups of the FFT kit, one per size from 32 to 65536, made once on first use
    (planned with FFTW_MEASURE, from the kept wisdom where it fits) and deleted when the framework
    shuts down. Read-only once made, so any thread may use them. */
class FFTEngine_pffft_Setups : public juce::DeletedAtShutdown
{
public:
    static constexpr int minSizeIndex = 5;
    static constexpr int maxSizeIndex = 16;
    static constexpr int numSetups = maxSizeIndex - minSizeIndex + 1;

    FFTEngine_pffft_Setups();
    ~FFTEngine_pffft_Setups() override;

    /** Entry i serves size 32 << i. */
    fftkit::Setup* setups[numSetups] = {};

    JUCE_DECLARE_SINGLETON (FFTEngine_pffft_Setups, false)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FFTEngine_pffft_Setups)
};
} // namespace tqconv
