#include "FFTEngine_pffft_Setups.h"

namespace tqconv
{
JUCE_IMPLEMENT_SINGLETON (FFTEngine_pffft_Setups)

FFTEngine_pffft_Setups::FFTEngine_pffft_Setups()
{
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

    clearSingletonInstance();
}
} // namespace tqconv
