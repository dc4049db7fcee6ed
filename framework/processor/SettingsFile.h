#pragma once

#include <juce_data_structures/juce_data_structures.h>
#include <juce_events/juce_events.h>

/** The product's per-user settings ("uiScale", "FirstRun"): one compressed properties file shared
    by every instance of the product, written at every change. */
class SettingsFile : public juce::PropertiesFile,
                     public juce::DeletedAtShutdown
{
public:
    SettingsFile();
    ~SettingsFile() override;

    /** The instance, created on first use; null when called from inside its own construction. */
    static SettingsFile* getInstance();

    static juce::PropertiesFile::Options getOptions();

    /** Where the file lives: the per-user application-data folder, then the maker's folder, the
        settings name and the settings name with the suffix. */
    static juce::File getFile();

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SettingsFile)
};
