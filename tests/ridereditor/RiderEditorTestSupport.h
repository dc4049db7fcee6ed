#pragma once

#include <rider/OmbrelAudioProcessor.h>
#include <rider/Rider.h>

#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <cmath>

namespace ridertest
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 480;

inline float decibels (float gain)
{
    return juce::Decibels::gainToDecibels (gain, -100.0f);
}

inline float gainOf (float db)
{
    return std::pow (10.0f, db / 20.0f);
}

inline void setDecibels (juce::RangedAudioParameter& p, float db)
{
    p.setValueNotifyingHost (p.convertTo0to1 (gainOf (db)));
}

/** 1 kHz tone bursts stepping between -40 and -6 dBFS: each burst 400 ms, then 100 ms of a noise
    bed near -70 dBFS. */
class ToneBursts
{
public:
    static constexpr float levels[] = { -40.0f, -30.0f, -20.0f, -12.0f, -6.0f, -12.0f, -20.0f, -30.0f };
    static constexpr int burstSamples = (int) (0.4 * sampleRate);
    static constexpr int gapSamples = (int) (0.1 * sampleRate);

    void fill (juce::AudioBuffer<float>& buffer)
    {
        for (int i = 0; i < buffer.getNumSamples(); ++i, ++position)
        {
            const auto period = burstSamples + gapSamples;
            const auto burst = (int) ((position / period) % (juce::int64) std::size (levels));
            const auto inBurst = position % period < burstSamples;
            const auto sample = inBurst ? gainOf (levels[burst]) * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 1000.0 * (double) position / sampleRate)
                                        : gainOf (-70.0f) * (random.nextFloat() * 2.0f - 1.0f);

            for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
                buffer.setSample (ch, i, sample);
        }
    }

    juce::int64 position = 0;

private:
    juce::Random random { 3 };
};

/** Plays tone bursts through a rider processor, prepared at 48 kHz as a host prepares it, and
    reads its history and gain range. */
struct RiderPlayer
{
    explicit RiderPlayer (OmbrelAudioProcessor& p)
        : processor (p)
    {
        // As a host does: the rate first, then the preparation.
        processor.setRateAndBufferSizeDetails (sampleRate, blockSize);
        processor.prepareToPlay (sampleRate, blockSize);
    }

    ~RiderPlayer() { processor.releaseResources(); }

    /** About that many seconds, in whole blocks. */
    void play (double seconds) { playSamples (juce::roundToInt (seconds * sampleRate / blockSize) * blockSize); }

    /** Exactly that many samples. */
    void playSamples (int samples)
    {
        juce::AudioBuffer<float> buffer (2, blockSize);
        juce::MidiBuffer midi;

        while (samples > 0)
        {
            const auto n = juce::jmin (samples, blockSize);
            buffer.setSize (2, n, false, false, true);
            bursts.fill (buffer);
            processor.processBlock (buffer, midi);
            samples -= n;
        }
    }

    juce::int64 newestHistoryTime() const
    {
        return processor.rider->getNewestHistoryEntry().time;
    }

    /** Target + minimum gain at -34 dB or more and target + maximum gain at +6 dB or less. */
    testing::AssertionResult gainRangeHolds() const
    {
        const auto t = decibels (processor.targetLevel->get());
        const auto lo = decibels (processor.minGain->get());
        const auto hi = decibels (processor.maxGain->get());

        if (lo + t < -34.01f || hi + t > 6.01f)
            return testing::AssertionFailure() << "target " << t << " dB, minimum " << lo << " dB, maximum " << hi << " dB";

        return testing::AssertionSuccess();
    }

    OmbrelAudioProcessor& processor;
    ToneBursts bursts;
};

/** The rider processor as the plug-in factory makes it. */
struct InitialisedRider : OmbrelAudioProcessor
{
    InitialisedRider() { initialise(); }
};

/** A rider processor of its own, initialised and prepared. */
struct RiderProcessor : testing::Test
{

    void play (double seconds) { player.play (seconds); }
    void playSamples (int samples) { player.playSamples (samples); }
    juce::int64 newestHistoryTime() const { return player.newestHistoryTime(); }
    testing::AssertionResult gainRangeHolds() const { return player.gainRangeHolds(); }

    InitialisedRider processor;
    RiderPlayer player { processor };
};

/** The number of pixels of a single-channel image, or of a region of it, that are not zero. */
inline int countSet (const juce::Image& mask, juce::Rectangle<int> region = {})
{
    if (region.isEmpty())
        region = mask.getBounds();

    const juce::Image::BitmapData data (mask, juce::Image::BitmapData::readOnly);
    int count = 0;

    for (int y = region.getY(); y < region.getBottom(); ++y)
        for (int x = region.getX(); x < region.getRight(); ++x)
            count += *data.getPixelPointer (x, y) != 0 ? 1 : 0;

    return count;
}
} // namespace ridertest
