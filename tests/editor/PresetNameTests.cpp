// The preset name display: the name, " *" once a parameter has moved, and a click.

#include "EditorTestSupport.h"

#include <presets/PresetManager.h>

using namespace edtest;
using qelo::test::pumpUntil;
using qelo::test::quietly;

TEST_F (EditorFixture, PresetNameShowsAStarAfterAMoveUntilLoadOrSave)
{
    writeUserPreset ("Mine");
    quietly ([&]
             { presets().rescanPresets(); });
    auto wrapper = openEditor (*processor);
    auto& name = wrapper->content->presetName;
    EXPECT_EQ (name.getShownText(), "Default");

    // A move within 1e-5 leaves it alone; a larger one marks it once the notice has run.
    juce::AudioProcessorParameter* speed = processor->speed;
    speed->setValueNotifyingHost (speed->getValue() + 0.5e-5f);
    qelo::test::pumpMessages (30);
    EXPECT_EQ (name.getShownText(), "Default");
    speed->setValueNotifyingHost (speed->getValue() + 0.01f);
    EXPECT_TRUE (pumpUntil ([&]
                            { return name.getShownText() == "Default *"; }))
        << name.getShownText();

    quietly ([&]
             { presets().loadPreset (presets().findPreset ({}, "Mine").id); });
    EXPECT_EQ (name.getShownText(), "Mine");

    speed->setValueNotifyingHost (speed->getValue() + 0.01f);
    EXPECT_TRUE (pumpUntil ([&]
                            { return name.getShownText() == "Mine *"; }));
    quietly ([&]
             { presets().savePreset ("Saved"); });
    EXPECT_EQ (name.getShownText(), "Saved");
}

TEST_F (EditorFixture, PresetNameCutWithAnEllipsisKeepsTheStarRightAfterIt)
{
    const juce::String longName ("A very long preset name that cannot fit");
    writeUserPreset (longName);
    quietly ([&]
             {
        presets().rescanPresets();
        presets().loadPreset (presets().findPreset ({}, longName).id); });
    auto wrapper = openEditor (*processor);
    auto& name = wrapper->content->presetName;

    const auto plain = name.getShownText();
    EXPECT_TRUE (plain.endsWith ("...") || plain.endsWithChar (0x2026)) << plain;
    EXPECT_LT (name.createGlyphs().getBoundingBox (0, -1, true).getRight(), (float) (name.getWidth() - 20) + 0.5f);

    juce::AudioProcessorParameter* speed = processor->speed;
    speed->setValueNotifyingHost (speed->getValue() + 0.01f);
    ASSERT_TRUE (pumpUntil ([&]
                            { return presets().isModified(); }));
    auto glyphs = name.createGlyphs();
    EXPECT_EQ (name.getShownText(), plain + " *");

    // The star's space starts where the ellipsis ends.
    const int space = glyphs.getNumGlyphs() - 2;
    EXPECT_NEAR (glyphs.getGlyph (space).getLeft(), glyphs.getBoundingBox (0, space, true).getRight(), 0.01f);
}

TEST_F (EditorFixture, PresetNameClickCallsBackWithTheEvent)
{
    PresetName name (&presets());
    name.setBounds (0, 0, 163, 32);
    name.mouseDown (mouseEventOn (name, { 3, 4 })); // no callback: nothing

    juce::Point<float> seen;
    name.onClick = [&] (const juce::MouseEvent& e)
    { seen = e.position; };
    name.mouseDown (mouseEventOn (name, { 3, 4 }));
    EXPECT_EQ (seen, juce::Point<float> (3, 4));
}
