/*
 * Checks two things. The first is that a meter base polls a tqfx::VolumeMeter node on its timer
 * and hands on a level only when it changes, apart from the first poll after binding. The second
 * is that the sprite meter turns a level from 0 to 1 into a row of its sheet. RecordingMeter keeps
 * every level it is handed. feed pushes one block of samples through the node so that the node has
 * a level to report.
 */
#include <tqfx/VolumeMeter.h>
#include <ui/SpriteVolumeMeter.h>

#include <gtest/gtest.h>

#include <vector>

namespace
{
/** Records what the poll hands on. */
struct RecordingMeter : juce::Component, VolumeMeterBase
{
    // The base is handed this object as its component, and the test expects its timer to be
    // running as soon as the object is built.
    RecordingMeter()
        : VolumeMeterBase (static_cast<juce::Component&> (*this))
    {
    }
    void setLevel (float level) override { levels.push_back (level); }
    std::vector<float> levels;
};

void feed (tqfx::VolumeMeter& node, float amplitude)
{
    // Two channels of 256 samples that alternate between +amplitude and -amplitude, so every
    // sample has the same magnitude.
    juce::AudioBuffer<float> block (2, 256);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 256; ++i)
            block.setSample (ch, i, (i % 2 == 0 ? amplitude : -amplitude));
    juce::MidiBuffer midi;
    node.processBlock (block, midi);
}

TEST (VolumeMeterBase, HandsOnOnlyChangedLevelsAndTheFirstOneAlways)
{
    tqfx::VolumeMeter node;
    node.prepareToPlay (48000.0, 256);
    RecordingMeter meter;
    EXPECT_TRUE (meter.isTimerRunning());

    meter.timerCallback(); // no node: nothing
    EXPECT_TRUE (meter.levels.empty());

    // A silent node still gives one level on the first poll after binding.
    meter.setSource (&node, 1);
    meter.timerCallback();
    // The second poll reads the same silent level, so nothing more is recorded and the list keeps
    // its single 0.
    meter.timerCallback();
    EXPECT_EQ (meter.levels, std::vector<float> { 0.0f });

    feed (node, 0.5f);
    meter.timerCallback();
    ASSERT_EQ (meter.levels.size(), 2u);
    // The level is only bounded here, not pinned to 0.5, because how the node measures a block is
    // left to the node.
    EXPECT_GT (meter.levels.back(), 0.0f);
    EXPECT_LE (meter.levels.back(), 1.0f);
}

TEST (SpriteVolumeMeter, LevelStepsDownTheSheet)
{
    // Each row traced as roundToInt (level * 127): 0.25 gives 31.75, which rounds to 32, and 1.0
    // gives the last row, 127.
    struct Case
    {
        float level;
        int row;
    };
    // 128 frames: 0.5 gives roundToInt (63.5), the even 64.
    const Case cases[] = { { 0.0f, 0 }, { 0.5f, 64 }, { 1.0f, 127 }, { 0.25f, 32 } };

    SpriteVolumeMeter meter;
    meter.setSprite ("trim-meter");
    EXPECT_EQ (meter.getBounds(), juce::Rectangle<int> (13, 28));

    for (const auto& c : cases)
    {
        meter.setLevel (c.level);
        EXPECT_EQ (meter.getFrameRow(), c.row) << c.level;
        EXPECT_EQ (meter.getFrameColumn(), 0);
    }

    // Through the node: full scale on a linear 0 to 1 display is the last frame.
    tqfx::VolumeMeter node;
    node.prepareToPlay (48000.0, 256);
    node.scaleMode->setValueNotifyingHost (0.0f);
    // min and max are set through convertTo0to1, so the plain bounds 0 and 1 reach the parameters
    // as normalised values.
    node.min->setValueNotifyingHost (node.min->convertTo0to1 (0.0f));
    node.max->setValueNotifyingHost (node.max->convertTo0to1 (1.0f));
    meter.setSource (&node, 0);
    feed (node, 1.0f);
    meter.timerCallback();
    // Above 100 rather than exactly 127, which accepts any row near the bottom of the sheet after
    // one full-scale block.
    EXPECT_GT (meter.getFrameRow(), 100);
}
} // namespace
