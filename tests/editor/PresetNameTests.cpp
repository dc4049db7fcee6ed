// The preset name display: the name, " *" once a parameter has moved, and a click.

#include "EditorTestSupport.h"

#include <presets/PresetManager.h>
#include <ui/GraphicsResource.h>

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

TEST_F (EditorFixture, PresetNameCutsOnlyANameThatDoesNotFitAndKeepsTheMarkClearOfAnArrow)
{
    // Qelo Tone's bar (101 wide, its chevron 88 to 94) and Ombrel's (163 wide, no arrow). Text
    // may paint from x 12 to 20 pixels before the right edge, or with an arrow, name and mark
    // together up to 3 pixels before it.
    const juce::Rectangle<int> toneArrow { 88, 15, 6, 4 };
    struct Case
    {
        int width;
        juce::Rectangle<int> arrow;
        const char* name;
        bool modified;
        const char* shown;
    };
    const Case cases[] = {
        { 101, toneArrow, "My Voice", false, "My Voice" }, // 72.3 pixels: it fits before the arrow
        { 101, toneArrow, "My Voice", true, "My V... *" },
        { 101, toneArrow, "Bright", true, "Bright *" },
        { 101, toneArrow, "Bright Vocal", false, "Bright..." },
        { 101, toneArrow, "Bright Vocal", true, "Bright... *" },
        { 101, {}, "My Voice", false, "My Voi..." }, // the band's 20 pixels stay free
        { 163, {}, "A Longer Name That Is Cut", true, "A Longer Nam... *" },
        { 163, {}, "Warm Lead", true, "Warm Lead *" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.name) + (c.modified ? " *" : "") + " in " + juce::String (c.width));
        writeUserPreset (c.name);
        quietly ([&]
                 {
            presets().rescanPresets();
            presets().loadPreset (presets().findPreset ({}, c.name).id); });
        if (c.modified)
        {
            juce::AudioProcessorParameter* speed = processor->speed;
            speed->setValueNotifyingHost (speed->getValue() + 0.01f);
            ASSERT_TRUE (pumpUntil ([&]
                                    { return presets().isModified(); }));
        }

        PresetName name (&presets());
        name.setBounds (0, 0, c.width, 34);
        name.setArrow (c.arrow);
        EXPECT_EQ (name.getShownText(), c.shown);

        // Measured by what it paints: the name (with an arrow, the mark too) ends in its room.
        auto glyphs = name.createGlyphs();
        const auto markGlyphs = c.modified ? 2 : 0;
        juce::GlyphArrangement measured;
        measured.addGlyphArrangement (glyphs);
        if (c.arrow.isEmpty())
            measured.removeRangeOfGlyphs (measured.getNumGlyphs() - markGlyphs, -1);
        const float room = c.arrow.isEmpty() ? (float) (c.width - 20) : (float) c.arrow.getX() - 3.0f;
        EXPECT_LE (PresetName::inkRight (measured), room);

        // The mark follows the name (or its ellipsis) directly.
        if (c.modified)
        {
            const int space = glyphs.getNumGlyphs() - 2;
            EXPECT_NEAR (glyphs.getGlyph (space).getLeft(), glyphs.getBoundingBox (0, space, true).getRight(), 0.01f);
        }
    }
}
