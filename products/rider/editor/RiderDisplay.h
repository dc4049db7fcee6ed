#pragma once

#include <processor/UIPropertiesSource.h>
#include <rider/Rider.h>
#include <ui/PolledUpdate.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <limits>
#include <vector>

class OmbrelAudioProcessor;

/** The scrolling history of the level rider: the peak-follower level as a filled area with an
    outline and the applied gain as a thick line around the target line, newest at the right edge,
    with the target, minimum and maximum gain lines over them. The history is painted into
    single-channel masks at device resolution that scroll left by whole device pixels; each update
    repaints only the newly exposed columns (and a small overlap), at most refreshRate times a
    second. It takes no mouse clicks.

    Painting a mask through a brush costs the software renderer more than a pass over every pixel
    of it. So the level masks are laid over the background (their fills do not change along the
    time axis: one colour per row) into one opaque picture, the gain line is coloured from its mask
    (one colour per column), and the display is opaque, so that nothing behind it repaints.

    Most of the picture looks the same after a scroll: where a mask pixel keeps its value the
    screen pixel does too. Each update compares the masks before and after, brings the picture
    and the coloured gain line up to date only where they differ, and repaints only those parts of
    the screen; the timer updates the history and asks for nothing when nothing moved. */
class RiderDisplay : public juce::Component,
                     public juce::AudioProcessorParameter::Listener,
                     public juce::Value::Listener,
                     public juce::Timer,
                     public tqfx::Rider::Listener,
                     public UIPropertiesSource
{
public:
    explicit RiderDisplay (OmbrelAudioProcessor& processor);
    ~RiderDisplay() override;

    /** History updates per second (int, 60 at first). */
    juce::Value refreshRate;
    /** While true the history picture stays as it is; the lines still follow the parameters. */
    juce::Value paused;

    void updateLinePositions();
    /** Forgets the masks and what they showed; the next paint repaints the whole history. */
    void invalidateImages();
    /** The background under the display's left 75 pixels, fading out to the right. */
    void buildBackgroundStrip (juce::Graphics& g);
    /** The minimum and maximum line at device resolution. Drawn resampled, the line changes by a
        step where a repaint's clip starts; drawn from this, pixel for pixel, it does not. */
    void buildMinMaxLine (const juce::Image& sprite, float scale);
    /** Draws an image into bounds; where its pixels fall on whole device pixels, only the part
        under the clip and without resampling. */
    static void drawPixelForPixel (juce::Graphics& g, const juce::Image& image, juce::Rectangle<float> bounds, float scale);
    /** The image drawn into bounds (position left out) at that scale, in a picture of the bounds'
        device size. */
    static juce::Image pictureAtDeviceSize (const juce::Image& image, juce::Rectangle<int> bounds, float scale);
    /** Samples of history per device pixel at this scale. */
    void updateTimeScale (float scale);
    /** Scrolls the masks by the whole device pixels the history moved on and paints the exposed
        columns from the rider's history ring. */
    void buildHistoryPaths();

    //==============================================================================
    void paint (juce::Graphics& g) override;
    void resized() override;

    void parameterValueChanged (int parameterIndex, float newValue) override;
    void parameterGestureChanged (int, bool) override {}
    void valueChanged (juce::Value& value) override;
    void timerCallback() override;
    void historyChanged() override;

    //==============================================================================
    enum class Mask
    {
        levelFill,
        levelLine,
        gain
    };
    const juce::Image& getMask (Mask which) const;
    float getCachedScale() const { return cachedScale; }
    double getSamplesPerPixel() const { return samplesPerPixel; }
    double getScrollRemainder() const { return scrollRemainder; }
    juce::int64 getLastDrawnTime() const { return lastDrawnTime; }
    juce::Rectangle<int> getTargetLineBounds() const { return targetLineBounds; }
    juce::Rectangle<int> getMinLineBounds() const { return minLineBounds; }
    juce::Rectangle<int> getMaxLineBounds() const { return maxLineBounds; }
    const juce::Image& getBackgroundStrip() const { return backgroundStrip; }
    /** Mask rows that hold level area and outline, and gain line; empty when none do. */
    juce::Range<int> getLevelRows() const { return levelRows; }
    juce::Range<int> getGainRows() const { return gainRows; }

    /** Mask margin on every side, in device pixels. */
    static constexpr int maskMargin = 8;
    /** Columns repainted beyond those the scroll exposed. */
    static constexpr int overlapColumns = 16;
    /** Mask columns compared as one, in device pixels: a changed pixel repaints its band's rows. */
    static constexpr int bandWidth = 16;
    static constexpr int stripWidth = 75;
    static constexpr int stripOpaqueWidth = 14;
    /** Marks that nothing is painted yet. */
    static constexpr juce::int64 nothingDrawn = -(juce::int64 (1) << 62);

private:
    void releaseMasks();
    /** isShowing, asked again at most showingChecksPerSecond times a second. */
    bool isShowingNow (juce::int64 now);
    /** Everything the display shows, within the clip. */
    void drawLayers (juce::Graphics& g, const juce::Image& targetLine, float scale);
    void allocateMasks (float scale);
    float targetLineY() const;
    /** Device row of the screen where the gain mask's row 0 lands: its centre row on the target
        line, to the nearest whole device pixel, so that drawing it needs no resampling. */
    int gainMaskOffset() const;
    /** Colours the gain line from its mask within these areas (mask coordinates). */
    void colourGain (const juce::RectangleList<int>& area);
    /** The background under the display at device resolution, and the same with the level area's
        fill at full strength over it. */
    void buildBackgroundPatch (juce::Graphics& g, float scale);
    /** Background with the level area and outline over it, one opaque picture drawn with a copy;
        brought up to date within these areas (picture coordinates). */
    void composeFrame (const juce::RectangleList<int>& area);
    /** After an update that scrolled the masks and repainted their columns from l on: what the
        update changed, from the scroll's changes already marked (levelChanges, gainChanges) and
        the old content of the columns from l on (oldColumns). Queues it for the picture and the
        gain line and asks for a repaint of it on screen. */
    void noteChanges (int l);
    void collectChangedAreas (const std::vector<juce::uint8>& changed, juce::RectangleList<int>& out) const;
    /** The screen area of a rectangle of the level masks (gain: of the gain mask), in component
        pixels. */
    juce::Rectangle<int> screenAreaOf (juce::Rectangle<int> maskArea, bool gain) const;

    OmbrelAudioProcessor& processor;
    tqfx::Rider& rider;

    juce::Rectangle<int> minLineBounds, maxLineBounds, targetLineBounds;
    float cachedScale = -1.0f;
    juce::AffineTransform imageTransform;
    juce::int64 lastDrawnTime = nothingDrawn;
    juce::Image levelFillImage, levelLineImage, gainImage;
    double samplesPerPixel = 1.0;
    double scrollRemainder = 0.0;
    juce::ColourGradient gainGradient, levelFillGradient;
    juce::Colour levelLineColour { 0x4c43a0e3 };
    juce::Image backgroundStrip, minMaxLine, targetLinePicture;
    juce::Rectangle<float> backgroundStripBounds;
    juce::Image backgroundPatch, filledPatch, frameImage; // opaque, the display's size in device pixels

    // The gain line coloured (mask sized), the fills per mask column and row.
    juce::Image gainColoured;
    std::vector<juce::PixelARGB> gainColumnColours, levelRowColours;
    juce::Range<int> levelRows, gainRows;

    // What the masks' last update changed: one flag per band of columns and mask row, for the
    // level masks and for the gain mask; the old content of the repainted columns.
    std::vector<juce::uint8> levelChanges, gainChanges, oldColumns;
    // Where the picture and the coloured gain line still show what the masks showed before.
    juce::RectangleList<int> staleFrame, staleGain;
    juce::int64 nextUpdateTicks = std::numeric_limits<juce::int64>::min();
    juce::int64 nextShowingCheckTicks = std::numeric_limits<juce::int64>::min();
    bool showing = false;
    static constexpr int showingChecksPerSecond = 4;

    // Notices from other threads (host automation, the audio thread's history resets) wait here
    // for the message thread.
    PolledUpdate linesUpdate, historyUpdate;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RiderDisplay)
};
