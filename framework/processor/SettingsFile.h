#pragma once

#include <juce_data_structures/juce_data_structures.h>
#include <juce_events/juce_events.h>

/** The product's per-user settings ("uiScale", "FirstRun"): one compressed properties file shared
    by every instance of the product, written at every change.

    The file's bytes are read and checked here, and written here in JUCE's compressed binary
    properties form: the base class is given no file, since its reader trusts the counts and
    text it finds. A damaged file gives the defaults and stays as it is on disk until a
    setting changes. Anything but a regular file in its place (a pipe, a device, a folder, a
    link to one or a link loop) counts as damaged, and is never replaced. */
class SettingsFile : public juce::PropertiesFile,
                     public juce::DeletedAtShutdown
{
public:
    SettingsFile();
    ~SettingsFile() override;

    /** The instance, created on first use; null when called from inside its own construction. */
    static SettingsFile* getInstance();

    static juce::PropertiesFile::Options getOptions();

    /** "uiScale", the editor size in percent, as the editors read it: a whole number (white space
        and a sign allowed) is that number; a text with no number reads as 0. Missing, or damaged
        (a number that is not whole, such as "1e3" or "1.5", or one above maximumUiScale): 100. */
    int getUiScale() const;

    static constexpr int defaultUiScale = 100;
    /** No display shows an editor larger than this; a larger value would build one anyway. */
    static constexpr int maximumUiScale = 400;

    /** Where the file lives: the per-user application-data folder, then the maker's folder, the
        settings name and the settings name with the suffix. */
    static juce::File getFile();

protected:
    /** Writes the file at once, then tells the listeners. */
    void propertyChanged() override;

private:
    bool writeFile();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SettingsFile)
};
