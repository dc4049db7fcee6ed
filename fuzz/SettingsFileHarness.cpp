// The settings file, read when the first editor opens and written when a setting changes.

#include "FuzzHarness.h"
#include "PluginFuzzSupport.h"

#include <processor/ProductInfo.h>
#include <processor/SettingsFile.h>

#include <cstring>

namespace
{
qelo::fuzz::PluginFuzzEnvironment* environment = nullptr;
}

std::string runFuzzInput (const std::uint8_t* data, std::size_t size)
{
    // Made once and kept to the end, as JUCE's shut-down at exit comes before static objects go.
    if (environment == nullptr)
        environment = new qelo::fuzz::PluginFuzzEnvironment();

    const auto file = SettingsFile::getFile();
    if (file.getFileName() != juce::String (getProductInfo().settingsName) + ".settings")
        return "the settings file is not the product's";
    file.getParentDirectory().createDirectory();
    if (! file.replaceWithData (data, size))
        return "cannot write the settings file";

    std::unique_ptr<SettingsFile> settings (SettingsFile::getInstance());
    if (settings == nullptr)
        return "no settings instance";

    // As the editor reads them.
    juce::ignoreUnused (settings->getIntValue ("uiScale", 100), settings->getBoolValue ("FirstRun", true));

    juce::MemoryBlock onDisk; // an empty input is no file at all
    file.loadFileAsData (onDisk);
    if (onDisk.getSize() != size || (size > 0 && std::memcmp (onDisk.getData(), data, size) != 0))
        return "reading the settings changed the file";

    // A change is written, and everything read before comes back beside it.
    auto expected = settings->getAllProperties();
    expected.set ("uiScale", "120");
    settings->setValue ("uiScale", 120);
    settings.reset();

    settings.reset (SettingsFile::getInstance());
    if (settings->getAllProperties() != expected)
        return "saved settings read back as " + settings->getAllProperties().getDescription().toStdString();

    return {};
}
