/*
 * Checks the tqfx text and range helpers: gain parameters from createGainParameter, the decibel
 * and fixed-decimal text converters, and the logarithmic and centred range builders. Each test
 * builds its object directly and compares round trips between plain values, normalised 0..1
 * positions and display texts. A change to any helper's formatting or curve therefore shows up as
 * a mismatched string or number.
 */
#include <tqfx/Utilities.h>

#include <gtest/gtest.h>

#include <cmath>

namespace
{
const juce::String minusInfinity = juce::String::fromUTF8 ("-\xe2\x88\x9e");

juce::String text (juce::AudioProcessorParameter& p, float normalised, int length)
{
    return p.getText (normalised, length);
}
} // namespace

TEST (GainParameter, UnitySitsMidRangeWhenTheRangeSpansIt)
{
    // Range 0..2 with unity at 1: unity lands at normalised 0.5, zero gain prints the
    // minusInfinity text, and gain 2 prints +6.02 because 20·log10(2) ≈ 6.02 dB.
    std::unique_ptr<juce::AudioParameterFloat> p (tqfx::createGainParameter ({ "g", 1 }, "G", 0.0f, 2.0f, 1.0f));

    EXPECT_EQ (p->getLabel(), "dB");
    EXPECT_NEAR (p->convertTo0to1 (1.0f), 0.5f, 1.0e-6f);
    EXPECT_EQ (text (*p, p->convertTo0to1 (0.0f), 100), minusInfinity);
    EXPECT_EQ (text (*p, p->convertTo0to1 (1.0f), 100), "0.00");
    EXPECT_EQ (text (*p, p->convertTo0to1 (2.0f), 100), "+6.02");
}

TEST (GainParameter, RangeUpToUnityIsLogarithmicFrom1eMinus5)
{
    // Range 0..1: normalised 0 is gain 1e-5 (−100 dB) rather than zero, so its text is -100.00 and
    // not the minusInfinity text.
    std::unique_ptr<juce::AudioParameterFloat> p (tqfx::createGainParameter ({ "g", 1 }, "G", 0.0f, 1.0f, 1.0f));

    // Its lowest text reads back to the bottom of the range.
    EXPECT_EQ (static_cast<juce::AudioProcessorParameter&> (*p).getValueForText ("-100.00"), 0.0f);

    EXPECT_NEAR (p->convertFrom0to1 (0.0f), 1.0e-5f, 1.0e-9f);
    EXPECT_EQ (text (*p, 0.0f, 100), "-100.00");
    // Logarithmic: the middle of the range is the geometric mean of its ends.
    EXPECT_NEAR (p->convertFrom0to1 (0.5f), std::sqrt (1.0e-5f), 1.0e-6f);
    // Gain 0.01 is −40 dB, which is 60 of the 100 dB between −100 and 0, so it sits at normalised
    // 0.6.
    EXPECT_NEAR (p->convertTo0to1 (0.01f), 0.6f, 1.0e-5f);
}

TEST (DecibelTexts, ParseAndFormat)
{
    struct Case
    {
        const char* text;
        float gain;
    };
    // Texts at or below -100 dB and every spelling of minus infinity read as zero gain, while a
    // text that is not a number, such as abc, reads as 0 dB, gain 1.
    const Case cases[] = {
        { "-INF", 0.0f },
        { "  -inf dB  ", 0.0f },
        { "-100", 0.0f },
        { "-120.5", 0.0f },
        { "-6", 0.50118723f },
        { "+6.02", 2.0f },
        { "abc", 1.0f },
        { "0.00", 1.0f },
    };

    for (const auto& c : cases)
        EXPECT_NEAR (tqfx::decibelTextToGain (c.text), c.gain, 1.0e-3f) << c.text;

    EXPECT_EQ (tqfx::decibelTextToGain (minusInfinity), 0.0f);
    EXPECT_EQ (tqfx::decibelTextToGain (" " + minusInfinity + " dB"), 0.0f);

    // Only an exact zero prints the minusInfinity text; a negative gain or one below 1e-5 is held
    // at the -100.00 floor.
    EXPECT_EQ (tqfx::gainToDecibelText (0.0f, 0), minusInfinity);
    EXPECT_EQ (tqfx::gainToDecibelText (-0.5f, 0), "-100.00");
    EXPECT_EQ (tqfx::gainToDecibelText (1.0e-7f, 0), "-100.00");
    // Half gain is 20·log10(0.5) ≈ −6.02 dB. In the round trip below, rounding to 0.01 dB moves a
    // gain by at most 10^(0.005/20) − 1 ≈ 0.058 %, which the 0.12 % relative tolerance covers;
    // 2e-5 (≈ −94 dB) stays above the floor.
    EXPECT_EQ (tqfx::gainToDecibelText (0.5f, 0), "-6.02");

    // Every text a gain parameter writes reads back to (nearly) the same gain.
    for (float gain : { 2.0e-5f, 0.001f, 0.25f, 0.5f, 1.0f, 1.5f, 2.0f, 31.6f })
        EXPECT_NEAR (tqfx::decibelTextToGain (tqfx::gainToDecibelText (gain, 0)), gain, gain * 1.2e-3f) << gain;
}

TEST (NumberTexts, FixedDecimalsAndSigns)
{
    struct Case
    {
        juce::String (*function) (float, int);
        float value;
        const char* text;
    };
    // Signed formats put + before positive values, but any value that rounds to zero, including
    // -0.004 and -0.0, prints with no sign at all.
    const Case cases[] = {
        { tqfx::signedText2Decimals, 3.5f, "+3.50" },
        { tqfx::signedText2Decimals, -3.5f, "-3.50" },
        { tqfx::signedText2Decimals, 0.004f, "0.00" },
        { tqfx::signedText2Decimals, -0.004f, "0.00" },
        { tqfx::signedText2Decimals, -0.0f, "0.00" },
        { tqfx::signedText3Decimals, 28.0f, "+28.000" },
        { tqfx::signedText3Decimals, 0.0004f, "0.000" },
        { tqfx::signedText3Decimals, -12.5f, "-12.500" },
        { tqfx::text2Decimals, 1.0f, "1.00" },
        { tqfx::text3Decimals, 0.715f, "0.715" },
        { tqfx::text3Decimals, 10.0f, "10.000" },
    };

    // Every formatter takes a value and an int; each case passes 0 for the int, so only the value
    // decides the text.
    for (const auto& c : cases)
        EXPECT_EQ (c.function (c.value, 0), c.text) << c.value;

    // Percent texts are divided by 100 whether or not they carry a percent sign, with or without a
    // blank before it.
    EXPECT_FLOAT_EQ (tqfx::percentTextToValue ("50"), 0.5f);
    EXPECT_FLOAT_EQ (tqfx::percentTextToValue ("50%"), 0.5f);
    EXPECT_FLOAT_EQ (tqfx::percentTextToValue ("-25 %"), -0.25f);
}

TEST (Ranges, LogarithmicAndCentred)
{
    // A log range maps normalised 0.5 to the geometric mean of its ends, sqrt(20·20000) ≈ 632.5.
    // 200 is one decade above 20 out of three decades, so it sits at 1/3.
    EXPECT_NEAR (tqfx::logRangeFrom0To1 (20.0f, 20000.0f, 0.5f), std::sqrt (20.0f * 20000.0f), 0.01f);
    EXPECT_NEAR (tqfx::logRangeTo0To1 (20.0f, 20000.0f, 200.0f), 1.0f / 3.0f, 1.0e-5f);

    const auto log = tqfx::makeLogRange (20.0f, 20000.0f);
    // 2000 is two of the three decades above 20, so it sits at 2/3 both ways.
    EXPECT_NEAR (log.convertFrom0to1 (2.0f / 3.0f), 2000.0f, 0.1f);
    EXPECT_NEAR (log.convertTo0to1 (2000.0f), 2.0f / 3.0f, 1.0e-5f);

    // The given centre, 1, maps to normalised 0.5, and the ends 0.25 and 4 map to 0 and 1.
    const auto centred = tqfx::makeCentredRange (0.25f, 1.0f, 4.0f);
    EXPECT_NEAR (centred.convertTo0to1 (1.0f), 0.5f, 1.0e-6f);
    EXPECT_NEAR (centred.convertTo0to1 (0.25f), 0.0f, 1.0e-6f);
    EXPECT_NEAR (centred.convertTo0to1 (4.0f), 1.0f, 1.0e-6f);

    // When the centre is already the arithmetic middle, as 5 is in 0..10, the skew comes out as 1,
    // which is a linear range.
    const auto linear = tqfx::makeCentredRange (0.0f, 5.0f, 10.0f);
    EXPECT_NEAR (linear.skew, 1.0f, 1.0e-6f);
}
