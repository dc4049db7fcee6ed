// The tone editor as a user meets it: the plug-in's own editor in a real window on an X server,
// driven by real pointer and key events from xdotool, with a screenshot of the X screen after
// each step under <build>/renders. Skips, saying why, where no X server can be used.

#include "ComponentSnapshot.h"
#include "XEventDriver.h"

#include <editor/ResizableEditor.h>
#include <processor/SettingsFile.h>
#include <tone/QeloToneAudioProcessor.h>
#include <tone/editor/QeloToneAudioProcessorEditor.h>
#include <tqfx/IIRFilter.h>
#include <tqfx/ParamMapper.h>

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace
{
using qelo::test::XEventDriver;

/** What the X server shows in that area of its screen. */
juce::Image grabScreen (juce::Rectangle<int> area)
{
    auto* display = XOpenDisplay (nullptr);
    if (display == nullptr)
        return {};

    juce::Image image;
    if (auto* x = XGetImage (display, DefaultRootWindow (display), area.getX(), area.getY(), (unsigned) area.getWidth(),
                             (unsigned) area.getHeight(), AllPlanes, ZPixmap))
    {
        image = juce::Image (juce::Image::RGB, area.getWidth(), area.getHeight(), false);
        for (int y = 0; y < area.getHeight(); ++y)
            for (int px = 0; px < area.getWidth(); ++px)
            {
                const auto p = XGetPixel (x, px, y);
                image.setPixelAt (px, y, juce::Colour ((juce::uint8) (p >> 16), (juce::uint8) (p >> 8), (juce::uint8) p));
            }
        XDestroyImage (x);
    }
    XCloseDisplay (display);
    return image;
}

class UserPath
{
public:
    UserPath (juce::Component& window, XEventDriver& d)
        : wrapper (window)
        , driver (d)
    {
    }

    /** Lets the window paint what changed, then saves the screen under it. */
    void screenshot (const juce::String& step)
    {
        if (auto* peer = wrapper.getPeer())
            peer->performAnyPendingRepaintsNow();
        driver.waitFor ([]
                        { return false; },
                        100);
        const auto topLeft = driver.screenPoint (wrapper, {});
        const auto image = grabScreen ({ topLeft.x, topLeft.y, wrapper.getWidth(), wrapper.getHeight() });
        EXPECT_TRUE (image.isValid()) << step;
        qelo::test::saveRender (image, "tone-editor-x-" + step);
    }

private:
    juce::Component& wrapper;
    XEventDriver& driver;
};

double hzOf (tqfx::ParamMapper& mapper, juce::AudioParameterFloat& cutoff, float knob)
{
    return cutoff.convertFrom0to1 (juce::jlimit (0.0f, 1.0f, mapper.mapValue (knob, &cutoff)));
}
} // namespace

TEST (ToneEditorRealInput, DragUndoModeArrowAndTypedHighPass)
{
    QELO_REQUIRE_X_EVENTS();
    SettingsFile::getInstance()->setValue ("FirstRun", false);
    SettingsFile::getInstance()->removeValue ("uiScale");

    QeloToneAudioProcessor processor;
    processor.initialise();
    std::unique_ptr<juce::AudioProcessorEditor> wrapper (processor.createEditor());
    auto& editor = *dynamic_cast<ResizableEditor<QeloToneAudioProcessorEditor>&> (*wrapper).content;

    XEventDriver driver (*wrapper);
    ASSERT_TRUE (driver.isReady());
    UserPath path (*wrapper, driver);
    path.screenshot ("0-open");

    // 1. The mid point of the curve, 15 pixels right (half the frequency knob) and 19 up (+6 dB).
    ASSERT_TRUE (driver.drag (editor.eqCurveView, { 173, 51 }, { 188, 32 }));
    EXPECT_NEAR (processor.toneMidFreq->get(), 0.5f, 0.01f);
    EXPECT_NEAR (processor.toneMid->get(), 0.5f, 0.01f);
    EXPECT_EQ (editor.undoManager.getUndoDescriptions(), juce::StringArray { "Drag EQ point Tone Mid Freq / Tone Mid" });
    path.screenshot ("1-mid-point-dragged");

    // 2. Undo with the header's button.
    ASSERT_TRUE (driver.click (editor.undoButton, editor.undoButton.getLocalBounds().getCentre()));
    ASSERT_TRUE (driver.waitFor ([&]
                                 { return processor.toneMid->get() == 0.0f; }));
    EXPECT_EQ (processor.toneMidFreq->get(), 0.0f);
    path.screenshot ("2-undone");

    // 3. The next-mode arrow.
    const auto arrow = editor.nextModeButton.getInsets().subtractedFrom (editor.nextModeButton.getLocalBounds());
    ASSERT_TRUE (driver.click (editor.nextModeButton, arrow.getCentre()));
    ASSERT_TRUE (driver.waitFor ([&]
                                 { return processor.modeParameter->getIndex() == 1; }));
    ASSERT_TRUE (driver.waitFor ([&]
                                 { return ! juce::Desktop::getInstance().getAnimator().isAnimating (editor.modeIcons[1]); }));
    EXPECT_EQ (editor.modeIcons[1]->getAlpha(), 1.0f);
    path.screenshot ("3-next-mode");

    // 4. 500 typed into the high-pass box, which the handle shows while it is pressed and for a
    // while after. Should the box have faded before the click reaches it, press the handle again.
    auto& box = *editor.hpfSlider.getValueEditor();
    auto& field = box.getValueText();
    const auto thumb = editor.hpfSlider.getThumbBounds().getCentre().roundToInt();
    for (int attempt = 0; attempt < 3 && ! field.hasKeyboardFocus (false); ++attempt)
    {
        ASSERT_TRUE (driver.click (editor.hpfSlider, thumb));
        if (box.isVisible())
            driver.click (field, field.getLocalBounds().getCentre());
        driver.waitFor ([&]
                        { return field.hasKeyboardFocus (false); },
                        2000);
    }
    ASSERT_TRUE (field.hasKeyboardFocus (false));
    ASSERT_TRUE (driver.key ("ctrl+a", [&]
                             { return field.getHighlightedRegion().getLength() == field.getTotalNumChars(); }));
    ASSERT_TRUE (driver.type ("500", [&]
                              { return field.getText() == "500"; }));
    ASSERT_TRUE (driver.key ("Return", [&]
                             { return ! field.hasKeyboardFocus (false); }));
    EXPECT_NEAR (hzOf (*processor.toneHPFParamMapper, *processor.tonePreHPF->cutoff, processor.toneHPF->get()), 500.0, 0.5);
    EXPECT_TRUE (driver.waitFor ([&]
                                 { return field.getText() == "500Hz"; }))
        << field.getText();
    path.screenshot ("4-high-pass-500");
}
