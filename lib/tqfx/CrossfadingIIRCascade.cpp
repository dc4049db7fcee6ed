#include "CrossfadingIIRCascade.h"

#include <algorithm>
#include <functional>

namespace tqfx
{
CrossfadingIIRCascade::CrossfadingIIRCascade()
    : pool (new CoefficientSet[(size_t) maxSets])
{
    sets.reserve ((size_t) maxSets);
    fadePositions.reserve ((size_t) maxSets);
    spareSets.reserve ((size_t) maxSets);

    for (int i = maxSets; --i >= 0;)
        spareSets.push_back (&pool[(size_t) i]);
}

void CrossfadingIIRCascade::prepare (const juce::dsp::ProcessSpec& newSpec)
{
    spec = newSpec;
    prepared = true;
    fadeIncrement = (float) (1.0 / (crossFadeSeconds * spec.sampleRate));

    const auto maxBlock = (int) spec.maximumBlockSize;
    inputCopy.setSize (2, maxBlock, false, false, true);
    setOutput.setSize (2, maxBlock, false, false, true);

    if (! sets.empty())
        sets.front()->prepare (spec);

    reset();
    freeRetiredSets();
}

void CrossfadingIIRCascade::setCrossFadeTime (double seconds)
{
    crossFadeSeconds = seconds;

    if (prepared)
        fadeIncrement = (float) (1.0 / (crossFadeSeconds * spec.sampleRate));
}

bool CrossfadingIIRCascade::isPooled (const CoefficientSet* set) const noexcept
{
    const std::less<const CoefficientSet*> before;
    return ! before (set, pool.get()) && before (set, pool.get() + maxSets);
}

void CrossfadingIIRCascade::release (CoefficientSet* set) noexcept
{
    // Both lists have room for every set they can receive, so this never allocates.
    if (isPooled (set))
        spareSets.push_back (set);
    else
        retiredSets.push_back (set);
}

void CrossfadingIIRCascade::freeRetiredSets()
{
    for (auto* set : retiredSets)
        adoptedSets.erase (std::find_if (adoptedSets.begin(), adoptedSets.end(), [set] (const auto& p)
                                         { return p.get() == set; }));

    retiredSets.clear();
}

void CrossfadingIIRCascade::makeRoomForAFade() noexcept
{
    // The oldest fade always completes first: it ends now, and its older set goes.
    if (processedSinceChange && (int) sets.size() >= maxSets)
    {
        retire (sets.size() - 1);
        fadePositions.pop_back();
    }
}

void CrossfadingIIRCascade::endNegligibleFades() noexcept
{
    // Set j's share of the output is at most the product of the remaining parts of the fades of
    // the sets newer than it, and older sets' shares are smaller still. Once that is below
    // negligibleShare, fade j - 1 ends now and every older set goes.
    auto share = 1.0f;

    for (size_t j = 1; j < sets.size(); ++j)
    {
        share *= 1.0f - fadePositions[j - 1];

        if (share < negligibleShare)
        {
            while (sets.size() > j)
            {
                retire (sets.size() - 1);
                fadePositions.pop_back();
            }

            return;
        }
    }
}

void CrossfadingIIRCascade::insert (CoefficientSet* newSet) noexcept
{
    if (prepared)
        newSet->prepare (spec);

    makeRoomForAFade();

    if (sets.empty())
    {
        sets.push_back (newSet);
    }
    else if (! processedSinceChange)
    {
        // No block since the last change: the new set takes the newest one's place and fade.
        release (sets.front());
        sets.front() = newSet;
    }
    else
    {
        sets.insert (sets.begin(), newSet);
        fadePositions.insert (fadePositions.begin(), 0.0f);
    }

    processedSinceChange = false;
}

void CrossfadingIIRCascade::pushDesign (const CoefficientSet::Design& design) noexcept
{
    if (! sets.empty() && ! processedSinceChange && isPooled (sets.front()))
    {
        // The newest set has not run since it came: it takes the design itself, from zero state.
        auto* newest = sets.front();
        newest->assign (design);

        if (prepared)
            newest->sampleRate = spec.sampleRate;

        return;
    }

    // With a fade's room made, at most maxSets - 1 sets run, or the newest is not a pool set: a
    // pool set is spare.
    makeRoomForAFade();
    jassert (! spareSets.empty());

    if (spareSets.empty())
        return;

    auto* set = spareSets.back();
    spareSets.pop_back();
    set->assign (design);
    insert (set);
}

void CrossfadingIIRCascade::pushCoefficientSet (std::unique_ptr<CoefficientSet> newSet)
{
    freeRetiredSets();

    auto* set = newSet.get();
    adoptedSets.push_back (std::move (newSet));
    retiredSets.reserve (adoptedSets.size());
    insert (set);
}

void CrossfadingIIRCascade::retire (size_t index) noexcept
{
    release (sets[index]);
    sets.erase (sets.begin() + (std::ptrdiff_t) index);
}

void CrossfadingIIRCascade::reset() noexcept
{
    while (sets.size() > 1)
        retire (sets.size() - 1);

    if (! sets.empty())
        sets.front()->reset();

    fadePositions.clear();
    processedSinceChange = false;
}

void CrossfadingIIRCascade::process (const juce::dsp::ProcessContextReplacing<float>& context) noexcept
{
    auto& block = context.getOutputBlock();
    const auto numChannels = juce::jmin ((int) block.getNumChannels(), 2);
    const auto numSamples = (int) block.getNumSamples();

    float* channels[2] = {};
    for (int ch = 0; ch < numChannels; ++ch)
        channels[ch] = block.getChannelPointer ((size_t) ch);

    if (sets.empty())
    {
        for (int ch = 0; ch < numChannels; ++ch)
            juce::FloatVectorOperations::clear (channels[ch], numSamples);

        return;
    }

    if (sets.size() > 2)
        endNegligibleFades();

    if (sets.size() == 1)
    {
        sets.front()->process (channels, channels, numChannels, numSamples);
        processedSinceChange = true;
        return;
    }

    // The buffers were sized when prepared, so this only allocates for a block larger than promised.
    inputCopy.setSize (numChannels, numSamples, false, false, true);
    setOutput.setSize (2, numSamples, false, false, true);

    for (int ch = 0; ch < numChannels; ++ch)
        inputCopy.copyFrom (ch, 0, channels[ch], numSamples);

    const auto* input = inputCopy.getArrayOfReadPointers();
    auto* newer = setOutput.getArrayOfWritePointers();

    sets.back()->process (input, channels, numChannels, numSamples);

    for (auto k = (int) sets.size() - 2; k >= 0; --k)
    {
        sets[(size_t) k]->process (input, newer, numChannels, numSamples);

        auto& position = fadePositions[(size_t) k];

        for (int i = 0; i < numSamples; ++i)
        {
            const auto p = position + fadeIncrement;
            position = p;

            if (p >= 1.0f)
            {
                for (int ch = 0; ch < numChannels; ++ch)
                    juce::FloatVectorOperations::copy (channels[ch] + i, newer[ch] + i, numSamples - i);

                retire ((size_t) k + 1);
                fadePositions.erase (fadePositions.begin() + k);
                break;
            }

            for (int ch = 0; ch < numChannels; ++ch)
                channels[ch][i] = (1.0f - p) * channels[ch][i] + p * newer[ch][i];
        }
    }

    processedSinceChange = true;
}
} // namespace tqfx
