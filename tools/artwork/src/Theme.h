#pragma once

#include <juce_graphics/juce_graphics.h>

/** Colours shared by both editors: dark matte neutrals with high-contrast text. */
namespace Palette
{
const juce::Colour backgroundTop { 0xff1c1d22 };
const juce::Colour backgroundBottom { 0xff121316 };
const juce::Colour headerTop { 0xff202127 };
const juce::Colour headerBottom { 0xff1a1b1f };
const juce::Colour well { 0xff0d0e11 };
const juce::Colour glass { 0xff0a0b0e };
const juce::Colour grid { 0xff1b1d23 };
const juce::Colour gridStrong { 0xff272a32 };
const juce::Colour groove { 0xff2a2c33 };
const juce::Colour control { 0xff2e3037 };
const juce::Colour controlDark { 0xff1f2126 };
const juce::Colour outline { 0xff393a40 };
const juce::Colour popup { 0xff101114 };
const juce::Colour textBright { 0xffeceef4 };
const juce::Colour text { 0xffa3a6b5 };
const juce::Colour textDim { 0xff70737f };
const juce::Colour textFaint { 0xff4b4e58 };
const juce::Colour danger { 0xffde4a42 };
const juce::Colour dangerText { 0xffff7f75 };
const juce::Colour targetYellow { 0xffffd731 }; // the rider's target handle text
const juce::Colour rangeViolet { 0xff8e5aff };  // the rider's gain-range handles and bars
} // namespace Palette

/** A product's accent: warm for the tone plug-in, cool for the rider. */
struct Theme
{
    juce::Colour accent;
    juce::Colour accentBright;
    juce::Colour accentDeep;
    juce::Colour onAccent; // text on an accent fill

    static Theme tone() { return { juce::Colour (0xfff5a03a), juce::Colour (0xffffc475), juce::Colour (0xff8c5418), juce::Colour (0xff1d1408) }; }
    static Theme rider() { return { juce::Colour (0xff36b9ff), juce::Colour (0xff8fdcff), juce::Colour (0xff1b5f87), juce::Colour (0xff06131c) }; }
};
