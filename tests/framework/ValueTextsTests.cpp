/*
 * Pins the display texts for short numbers, gains and percentages, a gain parameter that uses
 * these texts, and runOnMessageThread's two paths: it runs at once on the message thread and later
 * when called from another thread.
 */
#include "TestHelpers.h"

#include <processor/ValueTexts.h>

#include <gtest/gtest.h>

#include <thread>

namespace
{
const juce::String minusInfinity = juce::String::fromUTF8 ("-\xe2\x88\x9e");
}

TEST (ValueTexts, ShortNumbers)
{
    // Below 10 the text keeps one decimal, and from 10 on it keeps none: 9.96 shows as 9.9, 12.5
    // as 12, and 99.996 as 100.
    const std::pair<float, const char*> cases[] = {
        { 0.0f, "0.0" },
        { 0.5f, "0.5" },
        { 1.234f, "1.2" },
        { 6.02f, "6.0" },
        { 9.96f, "9.9" },
        { 12.5f, "12" },
        { 100.0f, "100" },
        { -3.0f, "-3.0" },
        { -100.0f, "-100" },
        { 99.996f, "100" },
    };
    for (auto [value, text] : cases)
        EXPECT_EQ (formatShortNumber (value), text) << value;
}

TEST (ValueTexts, GainTexts)
{
    // Gains show in decibels. 2.0 is 20 times log10 of 2, about 6.02 dB, shown as +6.0, and 0.001
    // gives -60. Zero shows minus infinity, and -1.0 shows -100, the same as 1e-6.
    const std::pair<float, juce::String> cases[] = {
        { 0.0f, minusInfinity },
        { 1.0f, "0.0" },
        { 1.0005f, "0.0" },
        { 0.9999f, "0.0" },
        { 2.0f, "+6.0" },
        { 3.98107f, "+12" },
        { 0.5f, "-6.0" },
        { 0.001f, "-60" },
        { 1.0e-6f, "-100" },
        { 1.26f, "+2.0" },
        { 0.9f, "-0.9" },
        { -1.0f, "-100" },
    };
    for (const auto& [gain, text] : cases)
        EXPECT_EQ (gainValueToText (gain, 0), text) << gain;
}

TEST (ValueTexts, PercentTexts)
{
    EXPECT_EQ (percentValueToText (0.37f, 0), "37");
    EXPECT_EQ (percentValueToText (1.0f, 0), "100");
    EXPECT_EQ (percentValueToText (0.0f, 0), "0");

    // The plus sign appears only on a nonzero text: 0.012 gives +1, while 0.004, -0.004 and 0.006
    // all give 0.
    const std::pair<float, const char*> signedCases[] = {
        { 0.5f, "+50" },
        { -0.12f, "-12" },
        { 0.004f, "0" },
        { -0.004f, "0" },
        { 0.012f, "+1" },
        { 0.006f, "0" },
        { -1.0f, "-100" },
    };
    for (auto [value, text] : signedCases)
        EXPECT_EQ (signedPercentValueToText (value, 0), text) << value;
}

TEST (ValueTexts, GainParameterWithItsOwnText)
{
    std::unique_ptr<juce::AudioParameterFloat> p (tqfx::createGainParameter ({ "g", 1 }, "G", 0.0f, 3.981f, 1.0f, gainValueToText));
    auto& base = static_cast<juce::AudioProcessorParameter&> (*p);
    EXPECT_EQ (p->getLabel(), "dB");
    // The skew puts the default gain of 1.0, which is 0 dB, at the middle of the normalised range.
    EXPECT_NEAR (p->convertTo0to1 (1.0f), 0.5f, 1.0e-6f);
    EXPECT_EQ (base.getText (0.5f, 0), "0.0");
    // The text -6 is parsed back to a gain of about 0.501, since 10 to the power of -6/20 is
    // 0.501.
    EXPECT_NEAR (p->convertFrom0to1 (base.getValueForText ("-6")), 0.501f, 1.0e-3f);
}

TEST (RunOnMessageThread, RunsAtOnceOnTheMessageThreadAndLaterFromOthers)
{
    bool ran = false;
    // On the message thread the function runs before runOnMessageThread returns.
    runOnMessageThread ([&]
                        { ran = true; });
    EXPECT_TRUE (ran);

    std::atomic<bool> ranOnMessageThread { false };
    std::atomic<bool> returnedFirst { false };
    // From another thread the function must run later on the message thread, after the call has
    // returned. pumpUntil runs the message loop until that is seen.
    std::thread audio ([&]
                       {
                           runOnMessageThread ([&]
                                               {
                                                   ranOnMessageThread = juce::MessageManager::getInstance()->isThisTheMessageThread()
                                                                        && returnedFirst.load();
                                               });
                           returnedFirst = true; });
    audio.join();
    EXPECT_TRUE (qelo::test::pumpUntil ([&]
                                        { return ranOnMessageThread.load(); }));
}
