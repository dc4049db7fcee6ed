#include "CrossfadingIIRCascade.h"

namespace tqfx
{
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
}

void CrossfadingIIRCascade::setCrossFadeTime (double seconds)
{
    crossFadeSeconds = seconds;

    if (prepared)
        fadeIncrement = (float) (1.0 / (crossFadeSeconds * spec.sampleRate));
}

void CrossfadingIIRCascade::pushCoefficientSet (std::unique_ptr<CoefficientSet> newSet)
{
    retired.clear();

    if (prepared)
        newSet->prepare (spec);

    if (sets.empty())
    {
        sets.push_back (std::move (newSet));
    }
    else if (! processedSinceChange)
    {
        sets.front() = std::move (newSet);
    }
    else
    {
        sets.insert (sets.begin(), std::move (newSet));
        fadePositions.insert (fadePositions.begin(), 0.0f);
    }

    // Room for every set to be parked without allocating on the audio thread.
    retired.reserve (sets.size());
    processedSinceChange = false;
}

void CrossfadingIIRCascade::retire (size_t index) noexcept
{
    retired.push_back (std::move (sets[index]));
    sets.erase (sets.begin() + (std::ptrdiff_t) index);
}

void CrossfadingIIRCascade::reset()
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
