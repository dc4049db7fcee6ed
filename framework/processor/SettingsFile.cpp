#include "SettingsFile.h"

#include "KnownFolders.h"
#include "ProductInfo.h"

#include <atomic>

namespace
{
juce::CriticalSection creationLock;
std::atomic<SettingsFile*> instance { nullptr };
bool creating = false;
} // namespace

SettingsFile::SettingsFile()
    : juce::PropertiesFile (getFile(), getOptions())
{
}

SettingsFile::~SettingsFile()
{
    auto* self = this;
    instance.compare_exchange_strong (self, nullptr);
}

SettingsFile* SettingsFile::getInstance()
{
    if (auto* existing = instance.load())
        return existing;

    const juce::ScopedLock sl (creationLock);

    if (auto* existing = instance.load())
        return existing;

    if (creating)
        return nullptr;

    creating = true;
    auto* created = new SettingsFile();
    instance = created;
    creating = false;
    return created;
}

juce::PropertiesFile::Options SettingsFile::getOptions()
{
    const juce::String settingsName (getProductInfo().settingsName);

    juce::PropertiesFile::Options options;
    options.applicationName = settingsName;
    options.filenameSuffix = ".settings";
    options.folderName = juce::String (makerName) + "/" + settingsName;
    options.osxLibrarySubFolder = "Application Support";
    options.commonToAllUsers = false;
    options.ignoreCaseOfKeyNames = false;
    options.doNotSave = false;
    options.millisecondsBeforeSaving = 0;
    options.storageFormat = juce::PropertiesFile::storeAsCompressedBinary;
    options.processLock = nullptr;
    return options;
}

juce::File SettingsFile::getFile()
{
    const juce::String settingsName (getProductInfo().settingsName);
    return KnownFolders::getUserApplicationData()
        .getChildFile (makerName)
        .getChildFile (settingsName)
        .getChildFile (settingsName + ".settings");
}
