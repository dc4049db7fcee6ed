#include "FFTEngine_pffft_Setups.h"

namespace tqconv
{
JUCE_IMPLEMENT_SINGLETON (FFTEngine_pffft_Setups)

FFTEngine_pffft_Setups::FFTEngine_pffft_Setups()
{
    // With the kept wisdom FFTW_MEASURE plans come at once; where it does not fit (another machine's
    // FFTW), FFTW measures each size once per process, here, on the thread making the first handle.
    // What an earlier cache of this process measured comes first.
    fftkit::importMeasuredWisdom();
    fftkit::importWisdom (fftkit::getKeptWisdom());

    for (int i = 0; i < numSetups; ++i)
        setups[i] = fftkit::createSetup (32 << i);
}

FFTEngine_pffft_Setups::~FFTEngine_pffft_Setups()
{
    for (auto*& setup : setups)
    {
        fftkit::destroySetup (setup);
        setup = nullptr;
    }

    // The cache goes when the module's framework shuts down, which may be before the host unloads
    // it: FFTW's planner and wisdom go with it, all but what it measured (a new cache imports that
    // and the kept wisdom again).
    fftkit::releaseFFTWIfUnused();

    clearSingletonInstance();
}
} // namespace tqconv
