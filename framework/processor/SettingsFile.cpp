#include "SettingsFile.h"

#include "FileProbe.h"
#include "KnownFolders.h"
#include "ProductInfo.h"
#include "XmlGate.h"

#include <atomic>
#include <cstring>
#include <set>

namespace
{
juce::CriticalSection creationLock;
std::atomic<SettingsFile*> instance { nullptr };
bool creating = false;

// JUCE's properties file forms: a magic number, then the count and the key and value texts,
// each ending in a zero byte (zlib-compressed in the second form); or an XML document.
constexpr auto plainMagic = (juce::uint32) juce::ByteOrder::makeInt ('P', 'R', 'O', 'P');
constexpr auto compressedMagic = (juce::uint32) juce::ByteOrder::makeInt ('C', 'P', 'R', 'P');

// Far above anything this file holds (two short settings).
constexpr size_t maximumSize = 1 << 20;
constexpr int maximumSettings = 1000;

/** The text at pos up to its zero byte, which must be valid UTF-8; pos moves past the zero. */
bool readText (const char* data, size_t size, size_t& pos, juce::String& text)
{
    const auto* zero = static_cast<const char*> (std::memchr (data + pos, 0, size - pos));
    if (zero == nullptr)
        return false;

    const auto length = (size_t) (zero - (data + pos));
    if (! XmlGate::isValidUtf8 (data + pos, length))
        return false;

    text = juce::String::fromUTF8 (data + pos, (int) length);
    pos += length + 1;
    return true;
}

/** Adds a setting; an empty or repeated key, or too many settings, make the file damaged. */
bool addSetting (juce::StringPairArray& settings, std::set<juce::String>& keys, const juce::String& key, const juce::String& value)
{
    if (key.isEmpty() || (int) keys.size() >= maximumSettings || ! keys.insert (key).second)
        return false;

    settings.set (key, value);
    return true;
}

bool readPairs (const char* data, size_t size, juce::StringPairArray& settings)
{
    if (size < 4)
        return false;

    const auto count = (juce::int64) (juce::int32) juce::ByteOrder::littleEndianInt (data);
    if (count < 0 || count > maximumSettings)
        return false;

    std::set<juce::String> keys;
    size_t pos = 4;

    for (juce::int64 i = 0; i < count; ++i)
    {
        juce::String key, value;
        if (! readText (data, size, pos, key) || ! readText (data, size, pos, value) || ! addSetting (settings, keys, key, value))
            return false;
    }

    return pos == size;
}

bool readXml (const juce::MemoryBlock& bytes, juce::StringPairArray& settings)
{
    const auto xml = XmlGate::parse (bytes.getData(), bytes.getSize());
    if (xml == nullptr || ! xml->hasTagName ("PROPERTIES"))
        return false;

    std::set<juce::String> keys;
    for (auto* e : xml->getChildWithTagNameIterator ("VALUE"))
    {
        // As JUCE's reader: a nameless value is skipped; an element inside is the value's text.
        const auto key = e->getStringAttribute ("name");
        if (key.isEmpty())
            continue;

        auto* inner = e->getFirstChildElement();
        const auto value = inner != nullptr && ! inner->isTextElement()
                               ? inner->toString (juce::XmlElement::TextFormat().singleLine().withoutHeader())
                               : e->getStringAttribute ("val");

        if (! addSetting (settings, keys, key, value))
            return false;
    }

    return true;
}

/** False for the one text JUCE's integer reading overflows on: after a minus it negates the
    digits' 32-bit value, and 2^31 has no negative. */
bool readsAsInteger (const juce::String& text)
{
    auto t = text.getCharPointer().findEndOfWhitespace();
    if (*t != '-')
        return true;

    juce::uint32 value = 0;
    for (++t; *t >= '0' && *t <= '9'; ++t)
        value = value * 10u + (juce::uint32) (*t - '0');

    return value != 0x80000000u;
}

/** The settings a file's bytes hold; false when they are damaged in any way. */
bool readSettings (const juce::MemoryBlock& bytes, juce::StringPairArray& settings)
{
    const auto* data = static_cast<const char*> (bytes.getData());
    const auto size = bytes.getSize();
    const auto magic = size >= 4 ? juce::ByteOrder::littleEndianInt (data) : 0u;

    bool read = false;
    if (magic == compressedMagic)
    {
        juce::MemoryInputStream compressed (data + 4, size - 4, false);
        juce::GZIPDecompressorInputStream unzipped (compressed);
        juce::MemoryBlock content;
        unzipped.readIntoMemoryBlock (content, (ssize_t) maximumSize + 1);
        read = content.getSize() <= maximumSize && readPairs (static_cast<const char*> (content.getData()), content.getSize(), settings);
    }
    else if (magic == plainMagic)
    {
        read = readPairs (data + 4, size - 4, settings);
    }
    else
    {
        read = readXml (bytes, settings);
    }

    // The editor reads these as integers.
    for (const char* key : { "uiScale", "FirstRun" })
        if (read && settings.containsKey (key) && ! readsAsInteger (settings[key]))
            read = false;

    return read;
}
} // namespace

SettingsFile::SettingsFile()
    : juce::PropertiesFile (juce::File(), getOptions())
{
    // Only a regular file is read: a pipe or a device in its place would block the host or
    // never end, and counts as a damaged file.
    juce::MemoryBlock bytes;
    if (FileProbe::readRegularFile (getFile(), maximumSize, bytes) != FileProbe::ReadResult::ok)
        return;

    juce::StringPairArray settings (getOptions().ignoreCaseOfKeyNames);
    if (readSettings (bytes, settings))
        getAllProperties().addArray (settings);
}

SettingsFile::~SettingsFile()
{
    auto* self = this;
    instance.compare_exchange_strong (self, nullptr);
}

void SettingsFile::propertyChanged()
{
    writeFile();
    sendChangeMessage();
}

bool SettingsFile::writeFile()
{
    const juce::ScopedLock sl (getLock());

    const auto file = getFile();

    // Only a regular file, or none, is replaced: a pipe, a device or a folder in its place is
    // left as it is, and the values stay in memory.
    const auto kind = FileProbe::statusOf (file).kind;
    if (kind != FileProbe::Kind::regular && kind != FileProbe::Kind::missing)
        return false;

    if (! file.getParentDirectory().createDirectory())
        return false;

    // Written beside the file and moved over it, so that a failed write leaves the old one.
    juce::TemporaryFile temporary (file);
    {
        juce::FileOutputStream out (temporary.getFile());
        if (! out.openedOk() || ! out.writeInt ((int) compressedMagic))
            return false;
        out.flush();

        juce::GZIPCompressorOutputStream zipped (out, 9);
        const auto& settings = getAllProperties();
        if (! zipped.writeInt (settings.size()))
            return false;

        for (int i = 0; i < settings.size(); ++i)
            if (! zipped.writeString (settings.getAllKeys()[i]) || ! zipped.writeString (settings.getAllValues()[i]))
                return false;
    }

    return temporary.overwriteTargetFileWithTemporary();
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

int SettingsFile::getUiScale() const
{
    if (! containsKey ("uiScale"))
        return defaultUiScale;

    const auto text = getValue ("uiScale").trim();
    auto t = text.getCharPointer();

    const bool negative = *t == '-';
    if (*t == '-' || *t == '+')
        ++t;

    // JUCE's integer reading takes the leading digits: "1e3" gave 1 percent.
    if (! t.isDigit() && ! (*t == '.' && (t + 1).isDigit()))
        return 0;

    int value = 0;
    for (; t.isDigit(); ++t)
        value = juce::jmin (value * 10 + (int) (*t - '0'), maximumUiScale + 1);

    if (! t.isEmpty())
        return defaultUiScale;

    if (negative)
        return -value;

    return value > maximumUiScale ? defaultUiScale : value;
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
