#pragma once

#include "AlignedFloatBuffer.h"
#include "FFTKit.h"

namespace tqconv
{
/** A user's handle on the FFT kit: real transforms of 2^k points (k from 5 to 16) with the
    process-wide setups and a work area of its own.

    Spectra come out in the kit's internal order (see FFTKit.h); reorder gives the canonical one.
    Arrays should be 64-byte aligned (AlignedFloatBuffer). A handle is not thread-safe, but handles
    on different threads may transform at the same time.
*/
class FFTEngine_pffft
{
public:
    /** Makes sure the setup cache exists. */
    FFTEngine_pffft();

    /** The setup for 2^k points, k from 5 to 16 (null for any other k). */
    const fftkit::Setup* getSetup (int k) const;

    /** True for k from 5 to 16; the transforms do nothing for other k. */
    static bool isSupportedSizeIndex (int k);

    /** Unnormalised forward transform of 2^k samples to a spectrum in internal order. An input of
        nothing but zeros gives zeros without a transform. Input and output may be the same. */
    void forward (int k, const float* input, float* output);

    /** Unnormalised backward transform of a spectrum in internal order to 2^k samples; zeros
        likewise skip the transform. Input and output may be the same. */
    void inverse (int k, const float* input, float* output);

    /** Internal order to canonical order: output[0] DC, output[1] Nyquist, then the real and
        imaginary parts of bins 1 to n/2 - 1. Input and output may be the same. */
    void reorder (int k, const float* input, float* output);

    /** True when each of the n values is +0 or -0 (a NaN is not zero). */
    static bool isAllZero (const float* values, size_t n);

    AlignedFloatBuffer work;

private:
    void transform (int k, const float* input, float* output, fftkit::Direction direction);
    float* prepareWork (int k);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FFTEngine_pffft)
};
} // namespace tqconv
