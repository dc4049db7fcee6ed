/*
 * Analyses the spectrum of the incoming audio for a display and never writes to the buffer.
 * processBlock copies each block into a FIFO per channel, and each time a FIFO fills, analyse
 * windows and transforms both lanes, takes the bin magnitudes, keeps each band's maximum of the
 * summed channels and smooths it per frame, then shifts the FIFO on by hopSize. All analysis state
 * sits behind one spin lock: the audio thread only tries it, while readers and setDisplayArea wait
 * for it. Parameter changes become bits in pendingChanges, which applyPendingChanges takes under
 * the lock. resetLocked rebuilds sizes, hop, ballistics, window and bands from the current sample
 * rate and display area, so it runs after those are set.
 */
#include "FFTDisplay.h"

#include "StereoLanes.h"

#include <tqconv/FFTKit.h>

#include <juce_dsp/juce_dsp.h>

#include <cmath>
#include <cstring>

namespace tqfx
{
namespace
{
float toDecibels (float x)
{
    // Levels at or below -100 dB, silence included, come out as -100, so later range clamps and
    // mappings never see minus infinity.
    return juce::Decibels::gainToDecibels (x, -100.0f);
}

juce::AudioParameterFloatAttributes msAttributes()
{
    return juce::AudioParameterFloatAttributes().withLabel ("ms").withStringFromValueFunction (text3Decimals);
}
} // namespace

FFTDisplay::FFTDisplay()
    : Processor (1, 1)
{
    juce::StringArray sizes;
    // Offers 128 to 16384 samples; resetLocked turns index i into order i + 7, so the default
    // index 3 means 1024.
    for (int i = 0; i < 8; ++i)
        sizes.add (juce::String (128 << i));

    addParameter (fftSize = new juce::AudioParameterChoice ({ "fftSize", 1 }, "FFT Size", sizes, 3));
    // resetLocked casts the chosen index straight to juce's WindowingMethod, so these names must
    // stay in that enum's order; the default hamming value doubles as its index.
    addParameter (windowingMethod = new juce::AudioParameterChoice (
                      { "windowingMethod", 1 }, "Windowing Method",
                      { "Rectangular", "Triangular", "Hann", "Hamming", "Blackman", "Blackman-Harris", "Flat Top", "Kaiser" },
                      juce::dsp::WindowingFunction<float>::hamming));
    addParameter (windowingBeta = new juce::AudioParameterFloat ({ "windowingBeta", 1 }, "Beta (for Kaiser windowing only)",
                                                                 juce::NormalisableRange<float> (0.0f, 10.0f), 0.0f));
    // The range tops out at 10^1.2 (+24 dB); the default minimum 10^-2.5 is -50 dB, so the default
    // display spans -50 to 0 dB.
    addParameter (ampMin = createGainParameter ({ "ampMin", 1 }, "Minimum Amplitude", 0.0f, std::pow (10.0f, 1.2f),
                                                std::pow (10.0f, -2.5f)));
    addParameter (ampMax = createGainParameter ({ "ampMax", 1 }, "Maximum Amplitude", 0.0f, std::pow (10.0f, 1.2f), 1.0f));
    // The skew puts 1.0 at the slider's centre: 1.0 lies 0.9 / 9.9 = 1/11 of the way through
    // 0.1..10, and with skew log(0.5) / log(1/11) a normalised 0.5 maps to exactly that
    // proportion.
    addParameter (ampSkew = new juce::AudioParameterFloat ({ "ampSkew", 1 }, "Amplitude Skew",
                                                           juce::NormalisableRange<float> (0.1f, 10.0f, 0.0f,
                                                                                           std::log (0.5f) / std::log (1.0f / 11.0f)),
                                                           1.0f,
                                                           juce::AudioParameterFloatAttributes().withStringFromValueFunction (text3Decimals)));
    addParameter (attack = new juce::AudioParameterFloat ({ "attack", 1 }, "Attack", makeCentredRange (0.0f, 100.0f, 500.0f), 0.0f, msAttributes()));
    addParameter (hold = new juce::AudioParameterFloat ({ "hold", 1 }, "Hold", makeCentredRange (0.0f, 100.0f, 500.0f), 100.0f, msAttributes()));
    addParameter (release = new juce::AudioParameterFloat ({ "release", 1 }, "Release", makeCentredRange (0.0f, 100.0f, 500.0f), 100.0f, msAttributes()));
    // resetLocked parses the chosen name as an integer; the default index 3 is 30 fps, and 0 means
    // one analysis per FFT length.
    addParameter (targetFPS = new juce::AudioParameterChoice ({ "targetFPS", 1 }, "Target frames per second",
                                                              { "0", "10", "20", "30", "45", "60" }, 3));
    addParameter (minPixelsPerBand = new juce::AudioParameterFloat ({ "minPixelsPerBand", 1 }, "Min pixels per band",
                                                                    juce::NormalisableRange<float> (0.0f, 4.0f), 1.0f,
                                                                    juce::AudioParameterFloatAttributes().withStringFromValueFunction (text2Decimals)));
    addParameter (curveFactorX = new juce::AudioParameterFloat ({ "curveFactorX", 1 }, "Curve Factor X",
                                                                juce::NormalisableRange<float> (0.0f, 1.0f), 0.25f,
                                                                juce::AudioParameterFloatAttributes().withStringFromValueFunction (text4Decimals)));
    addParameter (curveFactorY = new juce::AudioParameterFloat ({ "curveFactorY", 1 }, "Curve Factor Y",
                                                                juce::NormalisableRange<float> (0.0f, 1.0f), 0.25f,
                                                                juce::AudioParameterFloatAttributes().withStringFromValueFunction (text4Decimals)));

    // Every parameter reports to parameterValueChanged, which routes the change by comparing
    // pointers.
    for (auto* parameter : getParameters())
        parameter->addListener (this);

    // Gives getSpectrumPoints and buildBands a valid range from the defaults before any change
    // arrives.
    updateAmplitudeRange();
}

FFTDisplay::~FFTDisplay()
{
    for (auto* parameter : getParameters())
        parameter->removeListener (this);
}

//==============================================================================
void FFTDisplay::prepareToPlay (double newSampleRate, int)
{
    // A full lock here waits for a running block, so the new rate is never mixed into an analysis
    // in progress.
    const juce::SpinLock::ScopedLockType sl (lock);
    sampleRate = newSampleRate;
    applyPendingChanges();
    resetLocked();
}

void FFTDisplay::reset()
{
    requestChanges (resetRequest);
}

void FFTDisplay::requestChanges (int changes)
{
    // Any thread: taken now unless the lock is held, else by its holder's next turn.
    pendingChanges.fetch_or (changes, std::memory_order_release);

    // Only tries the lock, so a caller on the audio thread never waits; if the lock is busy the
    // bits stay set for the next applyPendingChanges.
    const juce::SpinLock::ScopedTryLockType sl (lock);
    if (sl.isLocked())
        applyPendingChanges();
}

void FFTDisplay::applyPendingChanges()
{
    // Cheap check before the exchange; the exchange clears every bit at once, so a bit set just
    // afterwards waits for the next call.
    if (pendingChanges.load (std::memory_order_relaxed) == 0)
        return;

    const auto changes = pendingChanges.exchange (0, std::memory_order_acquire);

    // Runs before a reset because buildBands inside resetLocked reads amplitudeRangeInvalid.
    if ((changes & amplitudeRangeChange) != 0)
        updateAmplitudeRange();

    // resetLocked already recomputes the ballistics, so a ballistics change alone is only taken
    // without a reset.
    if ((changes & resetRequest) != 0)
        resetLocked();
    else if ((changes & ballisticsChange) != 0)
        updateBallistics();
}

void FFTDisplay::resetLocked()
{
    fftOrder = juce::roundToInt (fftSize->getIndex()) + 7;
    fftLength = 1 << fftOrder;

    // The buffers store a multiple of 4 floats and reallocate for any other count, so the
    // magnitudes are asked for in that multiple: a reset with the same FFT size keeps them.
    const auto numMagnitudes = ((size_t) fftLength / 2 + 1 + 3) & ~(size_t) 3;

    // For fftLength 1024: 513 magnitudes, rounded up to 516.
    for (int ch = 0; ch < 2; ++ch)
    {
        fifo[ch].resize ((size_t) fftLength);
        magnitudes[ch].resize (numMagnitudes);
        // Zeroing drops audio and magnitudes from before the reset, so nothing stale mixes into
        // the first new frame.
        std::memset (fifo[ch].data, 0, fifo[ch].size * sizeof (float));
        std::memset (magnitudes[ch].data, 0, magnitudes[ch].size * sizeof (float));
    }

    // The first analysis comes once a whole FFT length has arrived.
    fifoPosition = 0;
    scratch.resize ((size_t) fftLength);

    // The transforms' work area (which also takes the reordered spectrum) is grown here, not in a block.
    const auto workSize = tqconv::fftkit::getWorkSize (fftLength);
    if (fftHandle.work.size < workSize)
        fftHandle.work.resize (workSize);

    // A target of 0 frames per second would divide by zero: it analyses once per FFT length.
    const auto fps = targetFPS->getCurrentChoiceName().getIntValue();
    // For example 48000 Hz at 30 fps gives a hop of 1600, clamped to 1024 for a 1024-point FFT, so
    // frameRate is 46.875; with a 4096-point FFT the hop stays 1600 and frames overlap by 2496
    // samples.
    hopSize = fps > 0 ? juce::jlimit (1, fftLength, juce::roundToInt (sampleRate / fps)) : fftLength;
    frameRate = sampleRate / hopSize;

    // Comes after frameRate, on which every coefficient and the hold length depend.
    updateBallistics();

    window.resize ((size_t) fftLength);
    // Not normalised (the false argument); beta only affects the Kaiser window.
    juce::dsp::WindowingFunction<float>::fillWindowingTables (
        window.data, (size_t) fftLength,
        (juce::dsp::WindowingFunction<float>::WindowingMethod) juce::roundToInt (windowingMethod->getIndex()),
        false, windowingBeta->get());

    // Last, because the bands depend on fftLength, sampleRate and the amplitude range set above.
    buildBands();
}

float FFTDisplay::timeToCoefficient (float milliseconds) const
{
    // The coefficient halves the gap to the target in the given time: c raised to the frame count
    // is 0.5. For example 100 ms at 46.875 fps is 4.6875 frames, so c = 2^(-1/4.6875), about 0.86;
    // times near zero give 0, so the level jumps.
    return milliseconds <= 0.001f ? 0.0f : (float) std::exp (-std::log (2.0) / (milliseconds / 1000.0 * frameRate));
}

void FFTDisplay::updateBallistics()
{
    attackCoefficient = timeToCoefficient (attack->get());
    releaseCoefficient = timeToCoefficient (release->get());
    // For example 100 ms at 46.875 fps rounds to 5 frames.
    holdFrames = juce::roundToInt (hold->get() / 1000.0 * frameRate);
}

void FFTDisplay::updateAmplitudeRange()
{
    amplitudeRangeInvalid = false;
    const auto lo = toDecibels (ampMin->get());
    const auto hi = toDecibels (ampMax->get());

    // When the minimum is not below the maximum in dB, the previous range stays but is flagged,
    // which empties the bands and the points.
    if (lo < hi)
    {
        amplitudeRange.start = lo;
        amplitudeRange.end = hi;
        amplitudeRange.skew = ampSkew->get();
    }
    else
    {
        amplitudeRangeInvalid = true;
    }
}

float FFTDisplay::frequencyToPixel (float frequency) const
{
    const auto width = displayArea.getWidth();

    // The sentinels -1 and the width let buildBands find bands below and above the range.
    if (frequency < frequencyToX.start)
        return -1.0f;

    if (frequency > frequencyToX.end)
        return width;

    return frequencyToX.convertTo0to1 (frequency) * width;
}

void FFTDisplay::buildBands()
{
    // A vector keeps its storage through clear and erase, so a reset with an unchanged layout
    // does not allocate.
    bands.clear();

    // Without bands, analyse skips the spectrum and getSpectrumPoints returns nothing.
    if (displayArea.getWidth() <= 0.0f || displayArea.getHeight() <= 0.0f || amplitudeRangeInvalid)
        return;

    const auto width = displayArea.getWidth();
    // For example 48000 Hz / 1024 = 46.875 Hz per bin.
    const auto binWidth = (float) (sampleRate / fftLength);

    // One band per bin from DC up, stopping at the first bin at or past the right edge, which
    // becomes the right-edge band.
    for (int i = 0; i <= fftLength / 2; ++i)
    {
        const auto f = binWidth * (float) i;
        const auto x = frequencyToPixel (f);
        bands.push_back ({ i, i, f, x, 0.0f, 0 });

        if (x >= width)
            break;
    }

    // Merging runs from the right, comparing each band with its (possibly merged) right-hand
    // neighbour; the band at the right edge is never merged, and of the bands below the range only
    // the two nearest it stay. The result is gathered at the back of the array, from 'kept' on.
    const auto count = (int) bands.size();

    if (count < 3)
        return;

    const auto minPixels = minPixelsPerBand->get();
    // The kept region is [kept, count); kept always stays above n, so writing at --kept never
    // overwrites a band still to be read.
    auto kept = count - 2;

    for (int n = count - 3; n >= 0; --n)
    {
        const auto band = bands[(size_t) n];

        // The first band below the range keeps itself and the band beneath it; every lower band
        // falls into the erased front part.
        if (band.x < 0.0f && n > 0)
        {
            bands[(size_t) --kept] = band;
            bands[(size_t) --kept] = bands[(size_t) n - 1];
            break;
        }

        auto& next = bands[(size_t) kept];

        // For example bins 100 and 101 at 46.875 Hz closer than minPixels become one band over
        // both bins, placed at the geometric mean of 4687.5 and 4734.4 Hz, about 4711 Hz, with its
        // level and hold cleared.
        if (next.x - band.x < minPixels)
        {
            const auto first = band.firstBin;
            const auto last = juce::jmax (band.firstBin, next.lastBin);
            next.firstBin = first;
            next.lastBin = last;
            next.frequency = first == last ? (float) first * binWidth
                                           : std::sqrt ((float) first * binWidth * (float) last * binWidth);
            next.x = frequencyToPixel (next.frequency);
            next.level = 0.0f;
            next.holdCounter = 0;
        }
        else
        {
            bands[(size_t) --kept] = band;
        }
    }

    // Drops the front slots that were merged or skipped, leaving the kept bands in bin order.
    bands.erase (bands.begin(), bands.begin() + kept);
}

void FFTDisplay::setDisplayArea (const juce::NormalisableRange<float>& newFrequencyToX, juce::Rectangle<float> area)
{
    const juce::SpinLock::ScopedLockType sl (lock);
    // Pending changes, such as a new amplitude range, are taken before the bands are rebuilt for
    // the new area.
    applyPendingChanges();
    frequencyToX = newFrequencyToX;
    displayArea = area;
    resetLocked();
}

//==============================================================================
void FFTDisplay::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    // A block that finds a reader or setter holding the lock is left out of the analysis; the
    // audio itself is never touched.
    const juce::SpinLock::ScopedTryLockType sl (lock);

    if (! sl.isLocked())
        return;

    applyPendingChanges();

    const auto numChannels = buffer.getNumChannels();
    const auto numSamples = buffer.getNumSamples();

    // Not prepared yet: nothing to analyse into.
    if (numChannels == 0 || fifo[0].size < (size_t) fftLength || fifo[1].size < (size_t) fftLength)
        return;

    // A mono input is read for both lanes.
    const float* inputs[2] = { buffer.getReadPointer (0), buffer.getReadPointer (juce::jmin (1, numChannels - 1)) };

    for (int pos = 0; pos < numSamples;)
    {
        // Copies up to the space left in the FIFO and analyses whenever it fills, so one large
        // block can yield several frames: with a 1024 FFT and a hop of 512, a 2048-sample block
        // starting with 512 samples buffered yields four.
        const auto k = juce::jmin (numSamples - pos, fftLength - fifoPosition);

        for (int ch = 0; ch < 2; ++ch)
            std::memcpy (fifo[ch].data + fifoPosition, inputs[ch] + pos, (size_t) k * sizeof (float));

        fifoPosition += k;
        pos += k;

        if (fifoPosition >= fftLength)
            analyse();
    }
}

void FFTDisplay::analyse()
{
    // Without bands (no display area) nothing reads the spectrum: only the frame moves on.
    if (! bands.empty())
    {
        const auto half = fftLength / 2;

        // The bands are in bin order; bins above the last one are not read.
        const auto lastBin = juce::jlimit (0, half, bands.back().lastBin);

        for (int ch = 0; ch < 2; ++ch)
        {
            // Windowing goes into scratch so the FIFO keeps the raw samples for the overlap.
            juce::FloatVectorOperations::multiply (scratch.data, fifo[ch].data, window.data, fftLength);
            fftHandle.forward (fftOrder, scratch.data, scratch.data);
            magnitudesOf (scratch.data, magnitudes[ch].data, half, lastBin);
        }

        // Halves the channel sum and divides by the length: two identical lanes with a bin
        // magnitude of 512 in a 1024-point FFT give 0.5 * 1024 / 1024 = 0.5.
        const auto scale = 0.5f / (float) fftLength;

        for (auto& band : bands)
        {
            float v = 0.0f;

            for (int k = band.firstBin; k <= band.lastBin; ++k)
                v = juce::jmax (v, magnitudes[0].data[k] + magnitudes[1].data[k]);

            v *= scale;

            // A rise is smoothed with the attack coefficient and restarts the hold; a fall waits
            // holdFrames frames before the release smoothing applies.
            if (band.level < v)
            {
                band.level = v + (band.level - v) * attackCoefficient;
                band.holdCounter = 0;
            }
            else if (++band.holdCounter >= holdFrames)
            {
                band.level = v + (band.level - v) * releaseCoefficient;
            }

            // A transform that overflowed (huge or infinite input) would leave the level at infinity or NaN for good.
            if (! std::isfinite (band.level))
                band.level = 0.0f;
        }
    }

    // hopSize samples are dropped and the rest kept as overlap; with a hop equal to the length
    // nothing is kept.
    const auto keep = fftLength - hopSize;

    for (int ch = 0; ch < 2; ++ch)
        std::memmove (fifo[ch].data, fifo[ch].data + hopSize, (size_t) keep * sizeof (float));

    fifoPosition = keep;
    // Counts frames even without bands, so readers can tell that a new frame has passed.
    ++frameCounter;
}

void FFTDisplay::magnitudesOf (const float* spectrum, float* m, int half, int lastBin) noexcept
{
    // The kit's internal order: real parts of bins 0 to half - 1, the Nyquist value, then the
    // imaginary parts of bins 1 to half - 1. DC and Nyquist are kept with their signs.
    const auto* re = spectrum;
    // Real parts fill indices 0 to half - 1 and the Nyquist value index half, so bin k's imaginary
    // part sits at half + k.
    const auto* im = spectrum + half;
    // Bins up to lastBin only, with Nyquist handled apart; m[half] is always written, which the
    // 516-float buffers allow for 513 magnitudes.
    const auto end = std::min (lastBin + 1, half);
    m[0] = spectrum[0];
    m[half] = spectrum[half];

    int k = 1;

#if TQFX_STEREO_LANES_SSE
    // Four bins at a time with unaligned loads, since k starts at 1; the scalar loop finishes the
    // remainder.
    for (; k + 4 <= end; k += 4)
    {
        const auto r = _mm_loadu_ps (re + k);
        const auto i = _mm_loadu_ps (im + k);
        _mm_storeu_ps (m + k, _mm_sqrt_ps (_mm_add_ps (_mm_mul_ps (r, r), _mm_mul_ps (i, i))));
    }
#endif

    for (; k < end; ++k)
        m[k] = std::sqrt (re[k] * re[k] + im[k] * im[k]);
}

//==============================================================================
juce::Array<juce::Point<float>> FFTDisplay::getSpectrumPoints()
{
    const juce::SpinLock::ScopedLockType sl (lock);
    applyPendingChanges();
    juce::Array<juce::Point<float>> points;

    if (amplitudeRangeInvalid)
        return points;

    const auto lo = amplitudeRange.start;
    const auto hi = juce::jmax (amplitudeRange.start, amplitudeRange.end);
    const auto height = displayArea.getHeight();
    points.ensureStorageAllocated ((int) bands.size());

    for (const auto& band : bands)
    {
        // Points are in the area's own coordinates: only its width and height are used. For
        // example with a -50..0 dB range and skew 1, a level of 0.1 (-20 dB) gives p = 0.6 and y =
        // 0.4 of the height.
        const auto d = juce::jlimit (lo, hi, toDecibels (band.level));
        const auto p = juce::jlimit (0.0f, 1.0f, amplitudeRange.convertTo0to1 (d));
        points.add ({ band.x, (1.0f - p) * height });
    }

    return points;
}

juce::uint64 FFTDisplay::getFrameCounter()
{
    const juce::SpinLock::ScopedLockType sl (lock);
    applyPendingChanges();
    return frameCounter;
}

juce::Array<FFTDisplay::Band> FFTDisplay::getBands()
{
    const juce::SpinLock::ScopedLockType sl (lock);
    applyPendingChanges();
    // Copied under the lock, so the caller never sees a half-updated band.
    return juce::Array<Band> (bands.data(), (int) bands.size());
}

void FFTDisplay::parameterValueChanged (int parameterIndex, float)
{
    auto* parameter = getParameters()[parameterIndex];

    if (parameter == fftSize || parameter == windowingMethod || parameter == windowingBeta || parameter == minPixelsPerBand)
    {
        // These resize the analysis buffers and bands: on the message thread (a preset or the
        // state) the change waits for a running block and is taken here, so no block allocates.
        if (juce::MessageManager::existsAndIsCurrentThread())
        {
            const juce::SpinLock::ScopedLockType sl (lock);
            // Setting the bit under the lock and applying it at once keeps the resize on this
            // thread.
            pendingChanges.fetch_or (resetRequest, std::memory_order_relaxed);
            applyPendingChanges();
        }
        else
        {
            requestChanges (resetRequest);
        }
    }
    else if (parameter == attack || parameter == hold || parameter == release)
        requestChanges (ballisticsChange);
    else if (parameter == ampMin || parameter == ampMax || parameter == ampSkew)
        requestChanges (amplitudeRangeChange);
}
} // namespace tqfx
