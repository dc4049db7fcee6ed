/*
 * Loads the built tone bundle through the test VST3 host and checks what a host sees and hears. It
 * checks the description, the single program name, and the first thirteen parameters with their
 * texts. It checks finite, audible processing at every rate and block size with a busy setting. It
 * checks that state restores into a second instance, in values and in sound. setText drives each
 * parameter through its own text parser, as a user typing a value. processNoiseOffline feeds
 * seeded noise to an offline render so two instances can be compared sample by sample.
 */
#include "PluginHost.h"
#include "TestHelpers.h"

#include <gtest/gtest.h>

using qelo::test::findParameter;
using qelo::test::loadVst3;

namespace
{
// Used without an ifdef, so QELO_TONE_VST3_PATH must be defined wherever this file is built.
const juce::String qeloTonePath = QELO_TONE_VST3_PATH;

// Parses the text with the parameter's own getValueForText, so a test gives values as shown to a
// user ("+60", "VINTAGE") and the host is told of the change.
void setText (juce::AudioProcessorParameter& p, const juce::String& text)
{
    p.setValueNotifyingHost (p.getValueForText (text));
}

// Uniform noise within ±0.2 on every channel; the caller's generator carries on from block to
// block.
void fillNoise (juce::AudioBuffer<float>& buffer, juce::Random& random)
{
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            buffer.setSample (ch, i, 0.2f * (random.nextFloat() * 2.0f - 1.0f));
}

/** Processes the same noise through a plug-in rendering offline (its graph is ready at the
    first block); returns channel 0 of every block, end to end. */
std::vector<float> processNoiseOffline (juce::AudioPluginInstance& plugin, double rate, int blockSize, int numSamples)
{
    // Set before prepareToPlay so the plug-in is prepared for offline rendering.
    plugin.setNonRealtime (true);
    plugin.setPlayConfigDetails (2, 2, rate, blockSize);
    plugin.prepareToPlay (rate, blockSize);

    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    // Seed 11 on every call gives two instances identical input, which the sample-by-sample
    // comparison needs.
    juce::Random random (11);
    std::vector<float> output;
    // Only whole blocks are processed, so the output can run past numSamples: 12000 samples at 256
    // per block take 47 blocks, which is 12032 samples.
    for (int done = 0; done < numSamples; done += blockSize)
    {
        fillNoise (buffer, random);
        plugin.processBlock (buffer, midi);
        output.insert (output.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + blockSize);
    }
    // Released so the instance can be prepared again afterwards.
    plugin.releaseResources();
    return output;
}
} // namespace

TEST (QeloTonePlugin, HostSeesNameMakerAndParameters)
{
    auto plugin = loadVst3 (qeloTonePath, 48000.0, 512);
    ASSERT_NE (plugin, nullptr);

    const auto description = plugin->getPluginDescription();
    EXPECT_EQ (description.name, "Qelo Tone");
    EXPECT_EQ (description.manufacturerName, "Velmar Audio");
    EXPECT_EQ (description.version, "1.0.3");
    EXPECT_FALSE (description.isInstrument);

    // A host scanning the programs finds the one program, named after the current preset.
    EXPECT_EQ (qelo::test::vst3ProgramNames (*plugin), juce::StringArray ("Default"));

    EXPECT_EQ (description.numInputChannels, 2);
    EXPECT_EQ (description.numOutputChannels, 2);

    struct Expected
    {
        const char* name;
        const char* label;
        const char* defaultText;
    };
    const Expected expected[] = {
        { "Global Enable", "", "On" },
        { "Input Gain", "dB", "0.0" },
        { "Output Gain", "dB", "0.0" },
        { "Mode", "", "MODERN" },
        { "Tone Low", "%", "0" },
        { "Tone Mid", "%", "0" },
        { "Tone High", "%", "0" },
        { "Tone Low Freq", "%", "0" },
        { "Tone Mid Freq", "%", "0" },
        { "Tone High Freq", "%", "0" },
        { "LPF Freq", "%", "100" },
        { "HPF Freq", "%", "0" },
        { "Air Amount", "%", "0" },
    };

    // The thirteen parameters in this order (the host may add its own bypass after them).
    ASSERT_GE (plugin->getParameters().size(), 13);
    // Only the first thirteen are checked; anything after them, such as a host bypass, is ignored.
    for (int i = 0; i < 13; ++i)
    {
        auto* p = plugin->getParameters()[i];
        const auto& e = expected[i];
        EXPECT_EQ (p->getName (100), e.name);
        EXPECT_EQ (p->getLabel(), e.label) << e.name;
        EXPECT_EQ (p->getText (p->getDefaultValue(), 100), e.defaultText) << e.name;
        // Nothing has been moved yet, so the current value must read as the default too.
        EXPECT_EQ (p->getText (p->getValue(), 100), e.defaultText) << e.name;
    }

    // The modes, and texts at the ends of the ranges and typed by a user.
    auto* mode = findParameter (*plugin, "Mode");
    const char* const modes[] = { "MODERN", "CLEAR", "VINTAGE", "NYC", "SHAPER" };
    // The five modes sit at steps of 1/4 over the normalised range; 0.5 is index 2 and reads
    // "VINTAGE".
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ (mode->getText ((float) i / 4.0f, 100), modes[i]);

    auto* toneMid = findParameter (*plugin, "Tone Mid");
    EXPECT_EQ (toneMid->getText (0.0f, 100), "-100");
    EXPECT_EQ (toneMid->getText (1.0f, 100), "+100");
    // A round trip from typed text to value and back must give the same text.
    EXPECT_EQ (toneMid->getText (toneMid->getValueForText ("+50"), 100), "+50");
    EXPECT_EQ (toneMid->getText (0.502f, 100), "0"); // +0.4 % reads 0
    auto* air = findParameter (*plugin, "Air Amount");
    EXPECT_EQ (air->getText (air->getValueForText ("37"), 100), "37");
    auto* inputGain = findParameter (*plugin, "Input Gain");
    // The top of the normalised range reads as +12 dB.
    EXPECT_EQ (inputGain->getText (1.0f, 100), "+12");
    EXPECT_EQ (inputGain->getText (0.0f, 100), juce::String::fromUTF8 ("-\xe2\x88\x9e"));
}

TEST (QeloTonePlugin, ProcessesAtEveryRateAndBlockSize)
{
    // Twelve fresh instances (3 rates × 4 block sizes); sizes 1 and 63 test single-sample and
    // odd-length blocks.
    for (double rate : { 44100.0, 48000.0, 96000.0 })
        for (int blockSize : { 1, 63, 512, 4096 })
        {
            auto plugin = loadVst3 (qeloTonePath, rate, blockSize);
            ASSERT_NE (plugin, nullptr);

            // A busy setting: "VINTAGE", knobs up, both filters in, some air.
            setText (*findParameter (*plugin, "Mode"), "VINTAGE");
            setText (*findParameter (*plugin, "Tone Low"), "+60");
            setText (*findParameter (*plugin, "Tone High"), "+80");
            setText (*findParameter (*plugin, "HPF Freq"), "20");
            setText (*findParameter (*plugin, "LPF Freq"), "85");
            setText (*findParameter (*plugin, "Air Amount"), "70");

            // Processes 0.2 seconds of noise.
            const auto run = qelo::test::processNoise (*plugin, rate, blockSize, 0.2);

            // From the first block on, every 10 ms stretch of the output carries sound.
            EXPECT_TRUE (run.allFiniteAndNormal) << rate << " " << blockSize;
            EXPECT_GT (run.quietestStretchPeak, 0.02f) << rate << " " << blockSize;
            EXPECT_LT (run.outputPeak, 4.0f) << rate << " " << blockSize;
        }
}

TEST (QeloTonePlugin, StateRestoresIntoASecondInstance)
{
    auto first = loadVst3 (qeloTonePath, 48000.0, 256);
    ASSERT_NE (first, nullptr);

    const std::pair<const char*, const char*> settings[] = {
        { "Mode", "NYC" },
        { "Tone Low", "+40" },
        { "Tone Mid Freq", "-25" },
        { "Tone High", "-70" },
        { "HPF Freq", "30" },
        { "LPF Freq", "80" },
        { "Air Amount", "55" },
        { "Input Gain", "-3" },
        { "Global Enable", "On" },
    };
    for (const auto& [name, text] : settings)
        setText (*findParameter (*first, name), text);

    juce::MemoryBlock state;
    first->getStateInformation (state);
    // A restorable state must hold more than 8 bytes.
    EXPECT_GT (state.getSize(), 8u);

    auto second = loadVst3 (qeloTonePath, 48000.0, 256);
    ASSERT_NE (second, nullptr);
    second->setStateInformation (state.getData(), (int) state.getSize());

    // All thirteen parameters must match in both normalised value and displayed text.
    for (int i = 0; i < 13; ++i)
    {
        auto* a = first->getParameters()[i];
        auto* b = second->getParameters()[i];
        EXPECT_NEAR (b->getValue(), a->getValue(), 1.0e-6f) << a->getName (100);
        EXPECT_EQ (b->getText (b->getValue(), 100), a->getText (a->getValue(), 100)) << a->getName (100);
    }

    // The hidden graph follows: both instances sound the same. The first 20 ms are left out: an
    // instance idle for 100 ms resets its graph at its first block and skips the 10 ms fade-in.
    const auto a = processNoiseOffline (*first, 48000.0, 256, 48000 / 4);
    const auto b = processNoiseOffline (*second, 48000.0, 256, 48000 / 4);
    ASSERT_EQ (a.size(), b.size());
    float largestDifference = 0.0f;
    // Starts at 48000 / 50 = 960 samples, which is the 20 ms left out at 48 kHz.
    for (size_t i = 48000 / 50; i < a.size(); ++i)
        largestDifference = std::max (largestDifference, std::abs (a[i] - b[i]));
    EXPECT_LT (largestDifference, 1.0e-6f);
    // The second half must carry sound, so matching outputs cannot just be two silent instances.
    EXPECT_GT (*std::max_element (a.begin() + (int) a.size() / 2, a.end()), 0.02f);
}
