#pragma once

// The caret of a value field on screen, for the editors' X tests.

#include "ValueBoxChecks.h"

#include <ComponentSnapshot.h>
#include <XEventDriver.h>

namespace uitest
{
/** The focused field's text fits and its caret leaves the glyphs whole in a screen grab (window at
    percent scale, still and repainted first); the grab is saved as the render renderName. */
inline void expectCaretClearOnScreen (qelo::test::XEventDriver& driver, EditableParamValue& field, int percent,
                                      const juce::String& renderName)
{
    // A value box fades in after it opens, and the pending paints can all be on screen while it
    // is still part-way: each picture waits until nothing in the window fades or moves.
    const auto grab = [&]
    {
        EXPECT_TRUE (driver.waitUntilStill());
        EXPECT_TRUE (driver.showPendingRepaints());
        const juce::Rectangle<int> area (driver.screenPoint (field, {}), driver.screenPoint (field, { field.getWidth(), field.getHeight() }));
        return qelo::test::XEventDriver::grabScreen (area.expanded (percent / 25));
    };
    EXPECT_TRUE (layoutFits (field));
    juce::Image shown;
    EXPECT_TRUE (caretLeavesTextWhole (field, grab, &shown));
    qelo::test::saveRender (shown, renderName);
}
} // namespace uitest
