// The settings file, read when the first editor opens and written when a setting changes.

#include "FuzzHarness.h"
#include "PluginFuzzSupport.h"

#include <processor/ProductInfo.h>
#include <processor/SettingsFile.h>

std::string runFuzzInput (const std::uint8_t* data, std::size_t size)
{
    static auto* environment = new qelo::fuzz::PluginFuzzEnvironment(); // lives as long as the process
    juce::ignoreUnused (environment);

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

    juce::MemoryBlock onDisk;
    if (! file.loadFileAsData (onDisk) || onDisk != juce::MemoryBlock (data, size))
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
