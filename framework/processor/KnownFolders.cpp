#include "KnownFolders.h"

namespace KnownFolders
{
namespace
{
juce::SpinLock overrideLock;
juce::File userOverride, commonOverride;

juce::File overriddenOr (const juce::File& overrideFolder, juce::File::SpecialLocationType type)
{
    {
        const juce::SpinLock::ScopedLockType sl (overrideLock);
        if (overrideFolder != juce::File())
            return overrideFolder;
    }
    return juce::File::getSpecialLocation (type);
}
} // namespace

juce::File getUserApplicationData()
{
    return overriddenOr (userOverride, juce::File::userApplicationDataDirectory);
}

juce::File getCommonApplicationData()
{
    return overriddenOr (commonOverride, juce::File::commonApplicationDataDirectory);
}

ScopedOverride::ScopedOverride (const juce::File& userFolder, const juce::File& commonFolder)
{
    const juce::SpinLock::ScopedLockType sl (overrideLock);
    previousUser = userOverride;
    previousCommon = commonOverride;
    userOverride = userFolder;
    commonOverride = commonFolder;
}

ScopedOverride::~ScopedOverride()
{
    const juce::SpinLock::ScopedLockType sl (overrideLock);
    userOverride = previousUser;
    commonOverride = previousCommon;
}
} // namespace KnownFolders
