#include "IIRCoefficientSet.h"

#include "StereoDoubleLanes.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace tqfx
{
namespace
{
using Stage = IIRCoefficientSet::Stage;

/** Runs numStages sections on a block, all sections per sample, both channels side by side
    (for a mono block the right lane repeats the left one and is not kept). In a cascade a
    section's input history is the previous section's output history, so only the first
    section's inputs are kept apart. The sections compute and keep their state in double
    precision: only the output is rounded to float.

    The state is settled while it is still in registers; returns the channels whose state stayed
    finite (bit 0 left, bit 1 right). */
template <int numStages, bool stereo, bool guarded>
int processGroup (Stage* stage, const float* const* input, float* const* output, int numSamples) noexcept
{
    using Lanes = StereoDoubleLanes;

    // Coefficients and state live in locals for the whole block.
    Lanes b0[numStages], b1[numStages], b2[numStages], a1[numStages], a2[numStages];
    Lanes xh1, xh2, yh1[numStages], yh2[numStages];
    xh1 = Lanes::loadPair (stage[0].x1);
    xh2 = Lanes::loadPair (stage[0].x2);

    for (int k = 0; k < numStages; ++k)
    {
        b0[k] = Lanes::broadcast (stage[k].b0);
        b1[k] = Lanes::broadcast (stage[k].b1);
        b2[k] = Lanes::broadcast (stage[k].b2);
        a1[k] = Lanes::broadcast (stage[k].a1);
        a2[k] = Lanes::broadcast (stage[k].a2);
        yh1[k] = Lanes::loadPair (stage[k].y1);
        yh2[k] = Lanes::loadPair (stage[k].y2);
    }

    const auto limit = Lanes::broadcast (IIRCoefficientSet::inputLimit);
    const float* inLeft = input[0];
    const float* inRight = stereo ? input[1] : input[0];
    float* outLeft = output[0];
    float* outRight = stereo ? output[1] : nullptr;

    // One frame through every section.
    const auto step = [&] (Lanes in)
    {
        auto x = in, x1 = xh1, x2 = xh2;

        for (int k = 0; k < numStages; ++k)
        {
            // The history terms are ready a sample early; only a1 * y1 waits for the last output.
            const auto history = (b1[k] * x1 + b2[k] * x2) - a2[k] * yh2[k];
            const auto y = (b0[k] * x + history) - a1[k] * yh1[k];
            x1 = yh1[k];
            x2 = yh2[k];
            yh2[k] = yh1[k];
            yh1[k] = y;
            x = y;
        }

        xh2 = xh1;
        xh1 = in;
        return x;
    };

    // Two frames per turn: their samples move in and out together, and the turn has half the
    // register moves.
    int i = 0;

    for (; i + 1 < numSamples; i += 2)
    {
        Lanes first, second;

        if constexpr (guarded)
            Lanes::loadFramesWithinLimit (inLeft, inRight, i, IIRCoefficientSet::inputLimit, first, second);
        else
            Lanes::loadFrames (inLeft, inRight, i, first, second);

        const auto y0 = step (first);
        const auto y1 = step (second);

        if constexpr (stereo)
            Lanes::storeFrames (outLeft, outRight, i, y0, y1);
        else
            Lanes::storeLeftFrames (outLeft, i, y0, y1);
    }

    if (i < numSamples)
    {
        const auto in = Lanes::load (inLeft, inRight, i);
        const auto y = step (guarded ? Lanes::withinLimit (in, limit) : in);

        if constexpr (stereo)
            y.store (outLeft, outRight, i);
        else
            outLeft[i] = y.left();
    }

    // Once a channel's whole state is within 1e-8 of zero (a tail dying away) it becomes zero, so
    // that no tail runs on into denormals. Single values are left alone: zeroing one output of a
    // low resonance as its signal crosses zero kicks the resonance, by far more than its rounding.
    // State beyond the float range, or NaN, would give non-finite output: it counts as not finite.
    const auto tiny = Lanes::broadcast (1.0e-8);
    const auto largest = Lanes::broadcast ((double) std::numeric_limits<float>::max());
    const auto above = [&] (const Lanes& lanes)
    { return Lanes::greater (Lanes::abs (lanes), tiny); };
    auto live = Lanes::either (above (xh1), above (xh2));

    for (int k = 0; k < numStages; ++k)
        live = Lanes::either (live, Lanes::either (above (yh1[k]), above (yh2[k])));

    auto finite = 3;

    const auto settle = [&] (Lanes& lanes)
    {
        lanes = Lanes::selectOrZero (live, lanes);
        finite &= Lanes::bits (Lanes::lessOrEqual (Lanes::abs (lanes), largest));
    };

    settle (xh1);
    settle (xh2);

    for (int k = 0; k < numStages; ++k)
    {
        settle (yh1[k]);
        settle (yh2[k]);
    }

    const auto keep = [] (const Lanes& lanes, double (&state)[2])
    {
        if constexpr (stereo)
            lanes.storePair (state);
        else
            state[0] = lanes.left();
    };

    keep (xh1, stage[0].x1);
    keep (xh2, stage[0].x2);

    for (int k = 0; k < numStages; ++k)
    {
        keep (yh1[k], stage[k].y1);
        keep (yh2[k], stage[k].y2);

        if (k + 1 < numStages)
        {
            keep (yh1[k], stage[k + 1].x1);
            keep (yh2[k], stage[k + 1].x2);
        }
    }

    return finite;
}

template <bool stereo, bool guarded>
int processStages (Stage* stages, int numStages, const float* const* input, float* const* output, int numSamples) noexcept
{
    // Up to three sections run together with their state in registers; a longer cascade runs
    // in groups, each filtering the output of the one before in place.
    constexpr int groupSize = 3;
    const auto count = std::min (groupSize, numStages);
    int finite;

    if (count == 1)
        finite = processGroup<1, stereo, guarded> (stages, input, output, numSamples);
    else if (count == 2)
        finite = processGroup<2, stereo, guarded> (stages, input, output, numSamples);
    else
        finite = processGroup<3, stereo, guarded> (stages, input, output, numSamples);

    for (int first = groupSize; first < numStages; first += groupSize)
    {
        switch (std::min (groupSize, numStages - first))
        {
            case 1:
                finite &= processGroup<1, stereo, false> (stages + first, output, output, numSamples);
                break;
            case 2:
                finite &= processGroup<2, stereo, false> (stages + first, output, output, numSamples);
                break;
            default:
                finite &= processGroup<3, stereo, false> (stages + first, output, output, numSamples);
                break;
        }
    }

    return finite;
}

/** True when every sample is within IIRCoefficientSet::inputLimit (so none is NaN or infinite). */
bool allWithinLimit (const float* const* input, int numChannels, int numSamples) noexcept
{
    for (int ch = 0; ch < numChannels; ++ch)
    {
        const auto* x = input[ch];
        int i = 0;

#if TQFX_STEREO_LANES_SSE
        const auto limit = _mm_set1_ps (IIRCoefficientSet::inputLimit);
        const auto sign = _mm_set1_ps (-0.0f);
        auto within = _mm_castsi128_ps (_mm_set1_epi32 (-1));

        for (; i + 8 <= numSamples; i += 8)
        {
            const auto a = _mm_cmple_ps (_mm_andnot_ps (sign, _mm_loadu_ps (x + i)), limit);
            const auto b = _mm_cmple_ps (_mm_andnot_ps (sign, _mm_loadu_ps (x + i + 4)), limit);
            within = _mm_and_ps (within, _mm_and_ps (a, b));
        }

        for (; i + 4 <= numSamples; i += 4)
            within = _mm_and_ps (within, _mm_cmple_ps (_mm_andnot_ps (sign, _mm_loadu_ps (x + i)), limit));

        if (_mm_movemask_ps (within) != 15)
            return false;
#endif

        for (; i < numSamples; ++i)
            if (! (std::abs (x[i]) <= IIRCoefficientSet::inputLimit))
                return false;
    }

    return true;
}

} // namespace

void IIRCoefficientSet::Design::addFirstOrder (const std::array<float, 4>& values) noexcept
{
    jassert (numSections < maxDesignSections);

    if (numSections < maxDesignSections)
        sections[numSections++] = { 1, { values[0], values[1], values[2], values[3], 0.0f, 0.0f }, false };
}

void IIRCoefficientSet::Design::addSecondOrder (const std::array<float, 6>& values, bool sameAsPrevious) noexcept
{
    jassert (numSections < maxDesignSections);

    if (numSections < maxDesignSections)
    {
        sections[numSections] = { 2, values, sameAsPrevious && numSections > 0 };
        ++numSections;
    }
}

//==============================================================================
IIRCoefficientSet::Stage::Stage (Coefficients::Ptr c)
    : coefficients (std::move (c))
{
    cacheCoefficients();
}

void IIRCoefficientSet::Stage::cacheCoefficients() noexcept
{
    const auto* c = coefficients->coefficients.begin();
    order = (int) coefficients->getFilterOrder();

    if (order == 1)
    {
        b0 = c[0];
        b1 = c[1];
        b2 = 0.0;
        a1 = c[2];
        a2 = 0.0;
    }
    else if (order == 2)
    {
        b0 = c[0];
        b1 = c[1];
        b2 = c[2];
        a1 = c[3];
        a2 = c[4];
    }
}

//==============================================================================
IIRCoefficientSet::IIRCoefficientSet (const juce::ReferenceCountedArray<Coefficients>& coefficients)
{
    stages.reserve ((size_t) coefficients.size());

    for (auto* c : coefficients)
        stages.emplace_back (c);

    const auto anyHigherOrder = std::any_of (stages.begin(), stages.end(), [] (const Stage& s)
                                             { return s.order > 2; });

    if (anyHigherOrder)
        for (auto& stage : stages)
            for (int ch = 0; ch < 2; ++ch)
                juceFilters.emplace_back (stage.coefficients);
}

IIRCoefficientSet::IIRCoefficientSet()
{
    stages.reserve ((size_t) maxDesignSections);

    // Assigning sizes each object's storage for any section order, so later designs reuse it.
    for (int i = 0; i < maxDesignSections; ++i)
        ownCoefficients.add (new Coefficients (1.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f));
}

void IIRCoefficientSet::assign (const Design& design) noexcept
{
    // Only a pool set owns coefficient objects to write into.
    jassert (ownCoefficients.size() == maxDesignSections && juceFilters.empty());

    stages.resize ((size_t) design.numSections);

    for (int i = 0; i < design.numSections; ++i)
    {
        const auto& section = design.sections[i];
        auto& stage = stages[(size_t) i];

        if (section.sameAsPrevious && i > 0)
        {
            stage.coefficients = stages[(size_t) i - 1].coefficients;
        }
        else
        {
            auto* c = ownCoefficients.getObjectPointerUnchecked (i);
            const auto& v = section.values;

            if (section.order == 1)
                *c = std::array<float, 4> { v[0], v[1], v[2], v[3] };
            else
                *c = v;

            stage.coefficients = c;
        }

        stage.cacheCoefficients();
    }

    reset();
}

void IIRCoefficientSet::prepare (const juce::dsp::ProcessSpec& spec)
{
    sampleRate = spec.sampleRate;
    reset();
}

void IIRCoefficientSet::reset() noexcept
{
    resetChannel (0);
    resetChannel (1);
}

void IIRCoefficientSet::resetChannel (int channel) noexcept
{
    for (auto& stage : stages)
        stage.x1[channel] = stage.x2[channel] = stage.y1[channel] = stage.y2[channel] = 0.0;

    for (size_t i = (size_t) channel; i < juceFilters.size(); i += 2)
        juceFilters[i].reset();
}

void IIRCoefficientSet::getMagnitudeResponse (const juce::Array<double>& frequencies,
                                              juce::Array<double>& magnitudes) const
{
    const auto numFrequencies = frequencies.size();
    magnitudes.resize (numFrequencies);
    magnitudes.fill (1.0);

    juce::HeapBlock<double> stageMagnitudes ((size_t) numFrequencies);

    for (auto& stage : stages)
    {
        stage.coefficients->getMagnitudeForFrequencyArray (frequencies.begin(), stageMagnitudes.get(),
                                                           (size_t) numFrequencies, sampleRate);

        for (int i = 0; i < numFrequencies; ++i)
            magnitudes.getReference (i) *= stageMagnitudes[i];
    }
}

//==============================================================================
void IIRCoefficientSet::process (const float* const* input, float* const* output,
                                 int numChannels, int numSamples) noexcept
{
    numChannels = juce::jmin (numChannels, 2);

    if (numSamples <= 0 || numChannels <= 0)
        return;

    if (stages.empty())
    {
        for (int ch = 0; ch < numChannels; ++ch)
            if (input[ch] != output[ch])
                juce::FloatVectorOperations::copy (output[ch], input[ch], numSamples);

        return;
    }

    if (! juceFilters.empty())
    {
        processWithJuceFilters (input, output, numChannels, numSamples);
        return;
    }

    // Input beyond the limit is rare. One or two sections bound each sample on the way in at
    // no cost worth a scan (they wait on their recurrences); for three, whose coefficients fill
    // the registers, a scan of the block decides whether they need to.
    const auto numStages = (int) stages.size();
    int finite;

    if (numStages >= 3 && allWithinLimit (input, numChannels, numSamples))
        finite = numChannels == 2 ? processStages<true, false> (stages.data(), numStages, input, output, numSamples)
                                  : processStages<false, false> (stages.data(), numStages, input, output, numSamples);
    else
        finite = numChannels == 2 ? processStages<true, true> (stages.data(), numStages, input, output, numSamples)
                                  : processStages<false, true> (stages.data(), numStages, input, output, numSamples);

    // Bounded input keeps stable sections finite; anything else starts that channel afresh.
    for (int ch = 0; ch < numChannels; ++ch)
        if ((finite & (1 << ch)) == 0)
            resetChannel (ch);
}

void IIRCoefficientSet::processWithJuceFilters (const float* const* input, float* const* output,
                                                int numChannels, int numSamples) noexcept
{
    for (int ch = 0; ch < numChannels; ++ch)
    {
        juce::dsp::AudioBlock<const float> in (&input[ch], 1, (size_t) numSamples);
        juce::dsp::AudioBlock<float> out (&output[ch], 1, (size_t) numSamples);

        for (size_t s = 0; s < stages.size(); ++s)
        {
            auto& filter = juceFilters[2 * s + (size_t) ch];

            if (s == 0 && input[ch] != output[ch])
                filter.process (juce::dsp::ProcessContextNonReplacing<float> (in, out));
            else
                filter.process (juce::dsp::ProcessContextReplacing<float> (out));
        }

        if (! std::isfinite (output[ch][numSamples - 1]))
            resetChannel (ch);
    }
}
} // namespace tqfx
