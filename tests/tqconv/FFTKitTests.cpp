#include <tqconv/AlignedFloatBuffer.h>
#include <tqconv/FFTEngine_pffft.h>
#include <tqconv/FFTEngine_pffft_Setups.h>
#include <tqconv/FFTKit.h>

#include <fftw3.h>
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdint>
#include <cstring>
#include <random>
#include <thread>
#include <vector>

using namespace tqconv;

namespace
{
constexpr double pi = 3.14159265358979323846;

bool isAligned (const void* p, std::uintptr_t alignment)
{
    return (reinterpret_cast<std::uintptr_t> (p) % alignment) == 0;
}

std::vector<float> randomSignal (size_t n, unsigned seed)
{
    std::mt19937 rng (seed);
    std::uniform_real_distribution<float> dist (-1.0f, 1.0f);
    std::vector<float> x (n);
    for (auto& v : x)
        v = dist (rng);
    return x;
}

// X[bin] = sum x[j] e^{-2 pi i j bin / n}, in double, with the angle reduced exactly.
std::complex<double> dft (const float* x, int n, int bin)
{
    std::complex<double> sum;
    for (int j = 0; j < n; ++j)
    {
        const auto phase = (std::int64_t) j * bin % n;
        sum += (double) x[j] * std::polar (1.0, -2.0 * pi * (double) phase / n);
    }
    return sum;
}

// Bin b of a spectrum in canonical order.
std::complex<double> canonicalBin (const float* c, int n, int b)
{
    if (b == 0)
        return { c[0], 0.0 };
    if (b == n / 2)
        return { c[1], 0.0 };
    return { c[2 * b], c[2 * b + 1] };
}

void copyInto (AlignedFloatBuffer& buffer, const std::vector<float>& values)
{
    buffer.resize (values.size());
    std::memcpy (buffer.data, values.data(), values.size() * sizeof (float));
}
} // namespace

//==============================================================================
TEST (AlignedFloatBuffer, RoundsUpAlignsAndKeepsItsBlockAddress)
{
    struct Case
    {
        size_t requested, expected;
    };

    for (auto c : { Case { 1, 4 }, Case { 3, 4 }, Case { 4, 4 }, Case { 5, 8 }, Case { 6, 8 }, Case { 1023, 1024 } })
    {
        AlignedFloatBuffer buffer;
        buffer.resize (c.requested);
        ASSERT_NE (buffer.data, nullptr);
        EXPECT_EQ (buffer.size, c.expected);
        EXPECT_TRUE (isAligned (buffer.data, 64));

        // The block's own address sits just before the data, no more than 64 bytes back.
        const auto* block = static_cast<const char*> (reinterpret_cast<void* const*> (buffer.data)[-1]);
        const auto* data = reinterpret_cast<const char*> (buffer.data);
        EXPECT_GT (data - block, 0);
        EXPECT_LE (data - block, 64);

        for (size_t i = 0; i < buffer.size; ++i) // the whole rounded size is usable
            buffer.data[i] = 1.0f;
    }
}

TEST (AlignedFloatBuffer, SameSizeKeepsStorageZeroFrees)
{
    AlignedFloatBuffer buffer;
    EXPECT_EQ (buffer.data, nullptr);
    EXPECT_EQ (buffer.size, 0u);

    buffer.resize (6);
    auto* storage = buffer.data;
    buffer.data[7] = 42.0f;

    buffer.resize (8); // the stored size: nothing happens
    EXPECT_EQ (buffer.data, storage);
    EXPECT_EQ (buffer.data[7], 42.0f);

    buffer.resize (6); // 6 is not the stored 8: new storage of 8
    EXPECT_EQ (buffer.size, 8u);
    EXPECT_TRUE (isAligned (buffer.data, 64));

    buffer.resize (0);
    EXPECT_EQ (buffer.data, nullptr);
    EXPECT_EQ (buffer.size, 0u);

    buffer.resize (12);
    buffer.release();
    EXPECT_EQ (buffer.data, nullptr);
    EXPECT_EQ (buffer.size, 0u);
    buffer.release();
}

//==============================================================================
TEST (FFTSetupCache, SharedByHandlesAndHoldsEverySize)
{
    FFTEngine_pffft first;
    auto* cache = FFTEngine_pffft_Setups::getInstanceWithoutCreating();
    ASSERT_NE (cache, nullptr);

    FFTEngine_pffft second;
    EXPECT_EQ (FFTEngine_pffft_Setups::getInstanceWithoutCreating(), cache);

    for (int k = 5; k <= 16; ++k)
    {
        SCOPED_TRACE (k);
        const auto* setup = first.getSetup (k);
        ASSERT_NE (setup, nullptr);
        EXPECT_EQ (setup, second.getSetup (k));
        EXPECT_EQ (fftkit::getSize (*setup), 1 << k);
        EXPECT_EQ (cache->setups[k - 5], setup);
    }
}

// The setups are planned with FFTW_MEASURE; the wisdom the library keeps from its build covers
// every size, so no process measures (which takes seconds) on the machine it was built on.
TEST (FFTSetupCache, KeptWisdomCoversEverySize)
{
    EXPECT_FALSE (fftkit::importWisdom ("(not wisdom)"));
    ASSERT_TRUE (fftkit::importWisdom (fftkit::getKeptWisdom()));

    for (int n = fftkit::minimumSize; n <= fftkit::maximumSize; n *= 2)
        EXPECT_TRUE (fftkit::hasWisdomFor (n)) << n;

    EXPECT_FALSE (fftkit::hasWisdomFor (48));
}

// A setup that FFTW holds no wisdom for is measured, and counted; with the kept wisdom none is.
TEST (FFTSetupCache, OnlySetupsWithoutWisdomAreMeasured)
{
    ASSERT_TRUE (fftkit::importWisdom (fftkit::getKeptWisdom()));
    const int measured = fftkit::getMeasuredSetupCount();

    fftkit::destroySetup (fftkit::createSetup (4096));
    EXPECT_EQ (fftkit::getMeasuredSetupCount(), measured);

    const auto wisdom = fftkit::exportWisdom();
    fftwf_forget_wisdom();
    auto* setup = fftkit::createSetup (64);
    EXPECT_NE (setup, nullptr);
    EXPECT_EQ (fftkit::getMeasuredSetupCount(), measured + 1);
    fftkit::destroySetup (setup);

    EXPECT_TRUE (fftkit::importWisdom (wisdom.c_str()));
}

TEST (FFTSetupCache, RecreatedAfterShutdown)
{
    {
        FFTEngine_pffft handle;
        ASSERT_NE (FFTEngine_pffft_Setups::getInstanceWithoutCreating(), nullptr);
    }

    juce::DeletedAtShutdown::deleteAll();
    EXPECT_EQ (FFTEngine_pffft_Setups::getInstanceWithoutCreating(), nullptr);

    // FFTW's memory went with the cache; the new one plans from the kept wisdom again.
    EXPECT_FALSE (fftkit::hasWisdomFor (4096));
    const int measured = fftkit::getMeasuredSetupCount();
    FFTEngine_pffft handle;
    ASSERT_NE (FFTEngine_pffft_Setups::getInstanceWithoutCreating(), nullptr);
    EXPECT_EQ (fftkit::getMeasuredSetupCount(), measured);

    // The new cache works.
    AlignedFloatBuffer x;
    copyInto (x, std::vector<float> (64, 0.0f));
    x.data[0] = 1.0f;
    handle.forward (6, x.data, x.data);
    for (int i = 0; i < 33; ++i) // an impulse: every real part 1 (Nyquist included), imaginary 0
        EXPECT_FLOAT_EQ (x.data[i], 1.0f);
    for (int i = 33; i < 64; ++i)
        EXPECT_FLOAT_EQ (x.data[i], 0.0f);
}

// Where the build's wisdom does not fit, the first cache measures every size. What it measured
// outlives FFTW's memory, which goes with the cache: a cache made again (a host adding an instance
// after removing its last) measures nothing and plans as the first one did.
class FFTSetupCacheWithoutFittingWisdom : public testing::Test
{
protected:
    void SetUp() override { startOver (""); }
    void TearDown() override { startOver (nullptr); }

    // No cache, nothing measured, and this for the kept wisdom (null: the build's).
    static void startOver (const char* keptWisdom)
    {
        juce::DeletedAtShutdown::deleteAll();
        fftkit::detail::forgetMeasuredWisdom();
        fftkit::detail::replaceKeptWisdom (keptWisdom);
    }

    // The spectrum of a fixed signal through the current cache's plans.
    static std::vector<float> spectrumOfNoise (int k)
    {
        FFTEngine_pffft fft;
        AlignedFloatBuffer x;
        copyInto (x, randomSignal ((size_t) 1 << k, 5u));
        fft.forward (k, x.data, x.data);
        return { x.data, x.data + x.size };
    }
};

TEST_F (FFTSetupCacheWithoutFittingWisdom, MeasuresEachSizeOncePerProcess)
{
    const int before = fftkit::getMeasuredSetupCount();
    const auto first = spectrumOfNoise (12);
    EXPECT_EQ (fftkit::getMeasuredSetupCount() - before, FFTEngine_pffft_Setups::numSetups);

    for (int round = 0; round < 2; ++round)
    {
        SCOPED_TRACE (round);
        juce::DeletedAtShutdown::deleteAll();
        ASSERT_EQ (FFTEngine_pffft_Setups::getInstanceWithoutCreating(), nullptr);
        EXPECT_FALSE (fftkit::hasWisdomFor (4096)); // FFTW's memory went with the cache

        const auto again = spectrumOfNoise (12);
        EXPECT_EQ (fftkit::getMeasuredSetupCount() - before, FFTEngine_pffft_Setups::numSetups);
        EXPECT_EQ (std::memcmp (again.data(), first.data(), first.size() * sizeof (float)), 0);
    }

    // Nor does any other setup of those sizes.
    for (int n = fftkit::minimumSize; n <= fftkit::maximumSize; n *= 2)
        fftkit::destroySetup (fftkit::createSetup (n));
    EXPECT_EQ (fftkit::getMeasuredSetupCount() - before, FFTEngine_pffft_Setups::numSetups);
}

//==============================================================================
class FFTSizes : public testing::TestWithParam<int>
{
};

TEST_P (FFTSizes, CanonicalOrderMatchesPlainDFTAndRoundTrips)
{
    const int k = GetParam();
    const int n = 1 << k;
    const auto signal = randomSignal ((size_t) n, (unsigned) k);

    FFTEngine_pffft fft;
    AlignedFloatBuffer input, spectrum, canonical, back;
    copyInto (input, signal);
    spectrum.resize ((size_t) n);
    canonical.resize ((size_t) n);
    back.resize ((size_t) n);

    fft.forward (k, input.data, spectrum.data);
    fft.reorder (k, spectrum.data, canonical.data);

    // Every bin for the small sizes, an even spread plus the ends for the large ones.
    std::vector<int> bins;
    const int step = n <= 2048 ? 1 : n / 512;
    for (int b = 0; b <= n / 2; b += step)
        bins.push_back (b);
    for (int b : { 1, 2, 3, n / 2 - 1, n / 2 })
        bins.push_back (b);

    // Float error of the transform grows about as sqrt(n) log n for a signal of this kind.
    const double tolerance = 2e-7 * std::sqrt ((double) n) * k + 1e-5;
    for (int b : bins)
    {
        const auto expected = dft (signal.data(), n, b);
        const auto actual = canonicalBin (canonical.data, n, b);
        ASSERT_NEAR (actual.real(), expected.real(), tolerance) << "bin " << b;
        ASSERT_NEAR (actual.imag(), expected.imag(), tolerance) << "bin " << b;
    }

    // Round trip, out of place and in place; the kit does not normalise.
    fft.inverse (k, spectrum.data, back.data);
    fft.forward (k, input.data, input.data);
    fft.inverse (k, input.data, input.data);
    for (int i = 0; i < n; ++i)
    {
        ASSERT_NEAR (back.data[i] / n, signal[(size_t) i], 1e-6 * k) << i;
        ASSERT_EQ (back.data[i], input.data[i]) << i;
    }

    // Reordering in place gives the same as out of place.
    fft.reorder (k, spectrum.data, spectrum.data);
    EXPECT_EQ (std::memcmp (spectrum.data, canonical.data, (size_t) n * sizeof (float)), 0);
}

TEST_P (FFTSizes, MisalignedArraysGiveTheSameResult)
{
    const int k = GetParam();
    const int n = 1 << k;
    const auto signal = randomSignal ((size_t) n, 99u);

    FFTEngine_pffft fft;
    AlignedFloatBuffer aligned, alignedSpectrum, shifted;
    copyInto (aligned, signal);
    alignedSpectrum.resize ((size_t) n);
    shifted.resize ((size_t) n + 4);
    float* odd = shifted.data + 1;
    std::memcpy (odd, signal.data(), (size_t) n * sizeof (float));

    fft.forward (k, aligned.data, alignedSpectrum.data);
    fft.forward (k, odd, odd);
    EXPECT_EQ (std::memcmp (odd, alignedSpectrum.data, (size_t) n * sizeof (float)), 0);

    fft.inverse (k, alignedSpectrum.data, aligned.data);
    fft.inverse (k, odd, odd);
    EXPECT_EQ (std::memcmp (odd, aligned.data, (size_t) n * sizeof (float)), 0);
}

INSTANTIATE_TEST_SUITE_P (EverySize, FFTSizes, testing::Range (5, 17));

//==============================================================================
TEST (FFTEngine, AllZeroInputSkipsTheTransform)
{
    FFTEngine_pffft fft;
    AlignedFloatBuffer block;
    block.resize (1024);

    for (auto direction : { 0, 1 })
    {
        // Negative zeros: a transform would carry their sign into the DC sum, the skip writes +0.
        for (size_t i = 0; i < 1024; ++i)
            block.data[i] = -0.0f;

        if (direction == 0)
            fft.forward (10, block.data, block.data);
        else
            fft.inverse (10, block.data, block.data);

        for (size_t i = 0; i < 1024; ++i)
        {
            ASSERT_EQ (block.data[i], 0.0f);
            ASSERT_FALSE (std::signbit (block.data[i])) << i;
        }
    }

    // A NaN is not zero: the transform runs and spreads it.
    for (size_t i = 0; i < 1024; ++i)
        block.data[i] = 0.0f;
    block.data[5] = std::numeric_limits<float>::quiet_NaN();
    fft.forward (10, block.data, block.data);
    EXPECT_TRUE (std::isnan (block.data[0]));
    EXPECT_TRUE (std::isnan (block.data[100]));
}

TEST (FFTEngine, HandlesTransformOnSeveralThreadsAtOnce)
{
    const int k = 12, n = 1 << k;
    const auto signal = randomSignal ((size_t) n, 7u);

    FFTEngine_pffft reference;
    AlignedFloatBuffer expected;
    copyInto (expected, signal);
    reference.forward (k, expected.data, expected.data);

    std::vector<int> mismatches (4, 0);
    std::vector<std::thread> threads;
    for (size_t t = 0; t < mismatches.size(); ++t)
    {
        threads.emplace_back ([&, t]
                              {
                                  FFTEngine_pffft fft;
                                  AlignedFloatBuffer x;
                                  x.resize ((size_t) n);
                                  for (int round = 0; round < 200; ++round)
                                  {
                                      std::memcpy (x.data, signal.data(), (size_t) n * sizeof (float));
                                      fft.forward (k, x.data, x.data);
                                      if (std::memcmp (x.data, expected.data, (size_t) n * sizeof (float)) != 0)
                                          ++mismatches[t];
                                  } });
    }
    for (auto& t : threads)
        t.join();

    for (auto m : mismatches)
        EXPECT_EQ (m, 0);
}

//==============================================================================
// The multiply-accumulate in internal order is circular convolution in time.
TEST (FFTKit, ConvolveAccumulateIsCircularConvolution)
{
    FFTEngine_pffft fft;

    for (int k = 5; k <= 12; ++k)
    {
        SCOPED_TRACE (k);
        const int n = 1 << k;
        const auto a = randomSignal ((size_t) n, 1u), b = randomSignal ((size_t) n, 2u), c = randomSignal ((size_t) n, 3u);
        const float scaling = 0.75f;

        AlignedFloatBuffer A, B, C;
        copyInto (A, a);
        copyInto (B, b);
        copyInto (C, c);
        fft.forward (k, A.data, A.data);
        fft.forward (k, B.data, B.data);
        fft.forward (k, C.data, C.data);

        fftkit::convolveAccumulate (*fft.getSetup (k), A.data, B.data, C.data, scaling);
        fft.inverse (k, C.data, C.data);

        for (int i = 0; i < n; ++i)
        {
            double expected = c[(size_t) i];
            for (int j = 0; j < n; ++j)
                expected += scaling * (double) a[(size_t) j] * b[(size_t) ((i - j + n) % n)];
            ASSERT_NEAR (C.data[i] / n, expected, 2e-6 * std::sqrt ((double) n) * k) << i;
        }
    }
}

TEST (FFTKit, ConvolveVariantsAgree)
{
    const int h = 512;
    const auto a = randomSignal (2 * h, 4u), b = randomSignal (2 * h, 5u), c = randomSignal (2 * h, 6u);

    for (float scaling : { 1.0f, -0.3f })
    {
        auto expected = c;
        for (int i = 0; i < h; ++i) // complex product per pair, computed here in double
        {
            const std::complex<double> x (a[(size_t) i], a[(size_t) (h + i)]), y (b[(size_t) i], b[(size_t) (h + i)]);
            const auto p = (double) scaling * x * y;
            expected[(size_t) i] = (float) (c[(size_t) i] + p.real());
            expected[(size_t) (h + i)] = (float) (c[(size_t) (h + i)] + p.imag());
        }

        using Variant = void (*) (const float*, const float*, float*, float, int);
        std::vector<Variant> variants { fftkit::detail::convolveAccumulateScalar, fftkit::detail::convolveAccumulateSSE };
        if (fftkit::detail::cpuHasAVX())
            variants.push_back (fftkit::detail::convolveAccumulateAVX);

        for (size_t v = 0; v < variants.size(); ++v)
        {
            auto result = c;
            variants[v](a.data(), b.data(), result.data(), scaling, h);
            for (size_t i = 0; i < result.size(); ++i)
                ASSERT_NEAR (result[i], expected[i], 1e-5) << "variant " << v << " index " << i;
        }
    }
}

// The passes between the half-size complex spectrum and internal order: the vector ones agree
// with the plain loops at every size, and joining what a split gave brings back twice its input.
TEST (FFTKit, HalfSpectrumPassesAgreeAndInvertEachOther)
{
    FFTEngine_pffft fft;

    for (int k = 5; k <= 16; ++k)
    {
        SCOPED_TRACE (k);
        const int n = 1 << k;
        const auto& setup = *fft.getSetup (k);
        const auto half = randomSignal ((size_t) n, (unsigned) (10 + k));
        std::vector<float> split (n), splitSSE (n), joined (n), joinedSSE (n);

        fftkit::detail::splitHalfSpectrumScalar (setup, half.data(), split.data());
        fftkit::detail::splitHalfSpectrumSSE (setup, half.data(), splitSSE.data());
        fftkit::detail::joinHalfSpectrumScalar (setup, split.data(), joined.data());
        fftkit::detail::joinHalfSpectrumSSE (setup, split.data(), joinedSSE.data());

        for (int i = 0; i < n; ++i)
        {
            ASSERT_NEAR (splitSSE[(size_t) i], split[(size_t) i], 1e-6) << i;
            ASSERT_NEAR (joinedSSE[(size_t) i], joined[(size_t) i], 1e-6) << i;
            ASSERT_NEAR (joined[(size_t) i], 2.0f * half[(size_t) i], 1e-5) << i;
        }
    }
}

TEST (FFTKit, ConvolveAccumulateKeepsDCAndNyquistReal)
{
    // Pair 0 holds two real values: DC times DC and Nyquist times Nyquist, never mixed.
    FFTEngine_pffft fft;
    const int n = 64, h = 32;
    AlignedFloatBuffer a, b, ab;
    a.resize (n);
    b.resize (n);
    ab.resize (n);
    for (int i = 0; i < n; ++i)
        a.data[i] = b.data[i] = ab.data[i] = 0.0f;
    a.data[0] = 2.0f;
    a.data[h] = 3.0f;
    b.data[0] = 5.0f;
    b.data[h] = 7.0f;
    ab.data[0] = 1.0f;
    ab.data[h] = 1.0f;

    fftkit::convolveAccumulate (*fft.getSetup (6), a.data, b.data, ab.data, 2.0f);
    EXPECT_FLOAT_EQ (ab.data[0], 1.0f + 2.0f * 10.0f);
    EXPECT_FLOAT_EQ (ab.data[h], 1.0f + 2.0f * 21.0f);
    for (int i = 1; i < n; ++i)
    {
        if (i != h)
        {
            EXPECT_EQ (ab.data[i], 0.0f) << i;
        }
    }
}

TEST (FFTKit, RejectsSizesItCannotServe)
{
    for (int n : { 0, 16, 48, 100, 131072 })
        EXPECT_EQ (fftkit::createSetup (n), nullptr) << n;

    auto* setup = fftkit::createSetup (32);
    ASSERT_NE (setup, nullptr);
    fftkit::destroySetup (setup);
    fftkit::destroySetup (nullptr);
}
