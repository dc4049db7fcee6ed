#pragma once

#include <juce_core/juce_core.h>

/** The platform's application-data folders (on Windows the shell's CSIDL_APPDATA and
    CSIDL_COMMON_APPDATA). Nothing here creates a folder. */
namespace KnownFolders
{
/** The per-user application-data folder (user presets, settings). */
juce::File getUserApplicationData();

/** The machine-wide application-data folder (factory presets, user guide). */
juce::File getCommonApplicationData();

/** Points both folders somewhere else while it exists (tests). */
class ScopedOverride
{
public:
    ScopedOverride (const juce::File& userFolder, const juce::File& commonFolder);
    ~ScopedOverride();

private:
    juce::File previousUser, previousCommon;
    JUCE_DECLARE_NON_COPYABLE (ScopedOverride)
};
} // namespace KnownFolders
