#pragma once

#include <cstddef>
#include <string>

namespace tqconv::fftkit
{
/** Our FFT kit: real transforms of power-of-two sizes, on FFTW's single-precision library (its
    complex transform of half the size, split into the real spectrum by the kit).

    Internal (unordered) order of a spectrum of n points, n floats: the real parts of bins 0 to
    n/2 - 1 in floats 0 to n/2 - 1, then the real part of bin n/2 (Nyquist) in float n/2, then the
    imaginary parts of bins 1 to n/2 - 1 in floats n/2 + 1 to n - 1. Real and imaginary parts sit in
    two separate blocks, so the spectrum multiply runs straight down both with vector code.

    Canonical order: float 0 the DC value, float 1 the Nyquist value, then the real and imaginary
    parts of bins 1 to n/2 - 1 interleaved.

    Signal and spectrum pointers should be 16-byte aligned (the kit's own allocations are 64-byte
    aligned); other pointers are served through the work area, more slowly. Transforms are
    unnormalised: forward then backward multiplies by n.
*/
struct Setup;

enum class Direction
{
    forward,
    backward
};

constexpr int minimumSize = 32;
constexpr int maximumSize = 65536;

/** A setup for real transforms of n points (a power of two from minimumSize to maximumSize), or
    null for any other n or when FFTW cannot plan it. FFTW plans its complex transforms of n/2
    points with FFTW_MEASURE: at once from wisdom it holds for the size (importWisdom), else by
    timing candidate plans, which takes up to seconds for the large sizes. Serialised; never call
    it on an audio thread. */
Setup* createSetup (int n);

/** Destroys a setup (null is fine). */
void destroySetup (Setup* setup);

/** The number of points of a setup's transforms. */
int getSize (const Setup& setup);

/** Floats of work area that a transform of n points needs. */
inline size_t getWorkSize (int n)
{
    return (size_t) (2 * n + 4);
}

/** Real transform, unordered: forward takes n samples to a spectrum in internal order, backward a
    spectrum in internal order to n samples. Input and output may be the same array; work must
    hold getWorkSize (n) floats and be 16-byte aligned. */
void transformUnordered (const Setup& setup, const float* input, float* output, float* work, Direction direction);

/** Turns a spectrum in internal order into canonical order; input and output must differ. */
void reorderToCanonical (const Setup& setup, const float* input, float* output);

/** ab += scaling * a * b, bin by bin, for spectra in internal order (ab may be a or b). */
void convolveAccumulate (const Setup& setup, const float* a, const float* b, float* ab, float scaling);

/** Adds FFTW wisdom (the text exportWisdom gives) to what FFTW knows in this process; false when
    the text does not parse or comes from another FFTW. */
bool importWisdom (const char* text);

/** Everything FFTW has learnt in this process about plans, as text. */
std::string exportWisdom();

/** The wisdom the build measured for every setup size on the build machine (FFTW_MEASURE), kept in
    the library so that processes skip the measuring; FFTW measures again wherever it does not fit. */
const char* getKeptWisdom();

/** True when FFTW holds wisdom for the plans of an n-point setup, so createSetup (n) measures
    nothing. */
bool hasWisdomFor (int n);

/** When no setup is alive, keeps what FFTW measured in this process as wisdom text (freed when
    the module unloads), gives back everything FFTW holds (its planner and all wisdom) and returns
    true. A plug-in's module that is unloaded would otherwise lose that memory for good; the
    wisdom must be imported again before the next setup (importMeasuredWisdom, importWisdom). */
bool releaseFFTWIfUnused();

/** Gives FFTW the wisdom releaseFFTWIfUnused kept, so that no size is measured twice in a
    process; false when there is none. Import it before other wisdom: FFTW keeps the first it
    learns for a plan. */
bool importMeasuredWisdom();

/** How many setups of this process FFTW had to plan by measuring, because no wisdom it held fitted
    them: 0 while the kept wisdom covers every setup made. */
int getMeasuredSetupCount();

/** The kit's allocation: a block of bytes + 64 bytes whose first 64-byte boundary strictly after
    its start is returned, the block's own address kept in the 8 bytes just before it. Null when
    the allocation fails. */
void* alignedMalloc (size_t bytes);

/** Frees what alignedMalloc gave (null is fine). */
void alignedFree (void* pointer);

namespace detail
{
/** For tests: getKeptWisdom gives text from now on (null: the build's wisdom again), as on a
    machine the build's wisdom does not fit. */
void replaceKeptWisdom (const char* text);

/** For tests: drops the wisdom releaseFFTWIfUnused kept, as in a process that has measured
    nothing yet. */
void forgetMeasuredWisdom();

/** The passes between FFTW's complex spectrum of n/2 points (the signal's sample pairs taken as
    complex values), n floats interleaved, and the real spectrum in internal order; for tests. */
void splitHalfSpectrumScalar (const Setup& setup, const float* halfSpectrum, float* spectrum);
void splitHalfSpectrumSSE (const Setup& setup, const float* halfSpectrum, float* spectrum);
void joinHalfSpectrumScalar (const Setup& setup, const float* spectrum, float* halfSpectrum);
void joinHalfSpectrumSSE (const Setup& setup, const float* spectrum, float* halfSpectrum);

/** The vector variants behind convolveAccumulate, for tests; h is n / 2. */
void convolveAccumulateScalar (const float* a, const float* b, float* ab, float scaling, int h);
void convolveAccumulateSSE (const float* a, const float* b, float* ab, float scaling, int h);
void convolveAccumulateAVX (const float* a, const float* b, float* ab, float scaling, int h);
bool cpuHasAVX();
} // namespace detail
} // namespace tqconv::fftkit
