// Typed values in the handle fields, the sensitivity field and the knobs' value boxes, good and
// bad: any text but a non-finite number gives its parameter's text-to-value outcome, limited to the
// range, as one undo step; a non-finite number changes nothing; the processor's gain range rule
// holds throughout.

#include "RiderEditorTestSupport.h"

#include <rider/editor/DraggableParamValue.h>
#include <rider/editor/RiderSliders.h>

namespace
{
using namespace ridertest;

struct TypedValueTest : RiderProcessor
{
    TypedValueTest()
    {
        sliders.setBounds (16, 77, 106, 302);
        sensitivity.setBounds (610, 77, 30, 19);
        sensitivity.setParameter (processor.sensitivity, &undo);
    }

    juce::UndoManager undo;
    RiderSliders sliders { processor, &undo };
    DraggableParamValue sensitivity;
};
} // namespace

TEST_F (TypedValueTest, HandleFieldsGiveTheParametersOutcomeAndKeepTheGainRange)
{
    // From target -12 dB with the widest gains (-12 and +12 dB), so that a new target moves them.
    struct Case
    {
        int handle;
        const char* text;
        float target, minimum, maximum; // dB afterwards
    };
    const Case cases[] = {
        { RiderSliders::targetHandle, "-3", -3.0f, -12.0f, 9.0f },      // +12 would reach +9 dBFS
        { RiderSliders::targetHandle, "-25 dB", -25.0f, -9.0f, 12.0f }, // -12 would reach -37 dBFS
        { RiderSliders::targetHandle, "1e9", 0.0f, -12.0f, 6.0f },      // out of range: the end
        { RiderSliders::targetHandle, "-1e9", -28.0f, -6.0f, 12.0f },   // below: the start
        { RiderSliders::minimumHandle, "-9.5", -12.0f, -9.5f, 12.0f },
        { RiderSliders::minimumHandle, "-1e9", -12.0f, -12.0f, 12.0f },
        { RiderSliders::maximumHandle, "-5", -12.0f, -12.0f, 1.5f },
        // Silence ("-inf") is below every range: the start. No number reads 0 dB.
        { RiderSliders::targetHandle, "-inf", -28.0f, -6.0f, 12.0f },
        { RiderSliders::maximumHandle, "-INF dB", -12.0f, -12.0f, 1.5f },
        { RiderSliders::targetHandle, "abc", 0.0f, -12.0f, 6.0f },
        { RiderSliders::minimumHandle, "", -12.0f, -1.5f, 12.0f },
        // A non-finite number changes nothing ("nan" once moved the target to silence).
        { RiderSliders::targetHandle, "nan", -12.0f, -12.0f, 12.0f },
        { RiderSliders::targetHandle, "1e999", -12.0f, -12.0f, 12.0f },
        { RiderSliders::minimumHandle, "inf", -12.0f, -12.0f, 12.0f },
        { RiderSliders::maximumHandle, "+inf", -12.0f, -12.0f, 12.0f },
        { RiderSliders::maximumHandle, "nan", -12.0f, -12.0f, 12.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.handle) + " '" + c.text + "'");
        setDecibels (*processor.targetLevel, -12.0f);
        setDecibels (*processor.minGain, -12.0f);
        setDecibels (*processor.maxGain, 12.0f);
        undo.clearUndoHistory();

        auto& field = sliders.getValueEditor (c.handle);
        field.setText (c.text);
        field.commitText();

        EXPECT_NEAR (decibels (processor.targetLevel->get()), c.target, 1.0e-3f);
        EXPECT_NEAR (decibels (processor.minGain->get()), c.minimum, 1.0e-3f);
        EXPECT_NEAR (decibels (processor.maxGain->get()), c.maximum, 1.0e-3f);
        EXPECT_TRUE (gainRangeHolds());

        const auto changed = c.target != -12.0f || c.minimum != -12.0f || c.maximum != 12.0f;
        EXPECT_EQ (undo.getUndoDescriptions(),
                   changed ? juce::StringArray { "EditableParamValue change " + field.getParameter()->getName (100) } : juce::StringArray());
    }
}

TEST_F (TypedValueTest, SensitivityFieldGivesThePercentOutcome)
{
    struct Case
    {
        const char* text;
        float value; // afterwards, from 0.5
        bool changes;
    };
    const Case cases[] = {
        { "75", 0.75f, true },
        { "12.5%", 0.125f, true },
        { "150", 1.0f, true },
        { "-20", 0.0f, true },
        { "1e30", 1.0f, true },
        { "abc", 0.0f, true },
        { "", 0.0f, true },
        { "inf", 0.5f, false },
        { "-inf", 0.5f, false },
        { "1e999", 0.5f, false },
        { "nan", 0.5f, false },
        { "50", 0.5f, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        processor.sensitivity->setValueNotifyingHost (0.5f);
        undo.clearUndoHistory();

        auto& field = sensitivity.getTextField();
        field.setText (c.text);
        field.commitText();

        EXPECT_FLOAT_EQ (processor.sensitivity->get(), c.value);
        EXPECT_EQ (undo.getUndoDescriptions(), c.changes ? juce::StringArray { "EditableParamValue change Sensitivity" } : juce::StringArray());
        EXPECT_TRUE (gainRangeHolds());
    }
}
