/*
 * Tests the settings file singleton against fresh user and common folders made by each fixture. It
 * covers where the file lives and with what options, defaults with no file, values written at
 * once, change notifications, damaged or non-regular files that give defaults and stay untouched,
 * full round trips, files written by JUCE's own PropertiesFile, and a single instance under
 * concurrent first use. After each test the fixture deletes the instance, so the next test reads
 * the overridden folders afresh.
 */
#include "TestHelpers.h"
#include "WatchedFifo.h"

#include <processor/KnownFolders.h>
#include <processor/SettingsFile.h>

#include <gtest/gtest.h>

#include <climits>
#include <thread>

namespace
{
// Encodes v as four bytes, lowest first, which is how these cases write the pair count after the
// binary header. For example, 3 gives bytes 03 00 00 00, and INT_MIN gives 00 00 00 80.
std::string int32 (std::int32_t v)
{
    const auto u = (std::uint32_t) v;
    return { (char) (u & 0xff), (char) ((u >> 8) & 0xff), (char) ((u >> 16) & 0xff), (char) (u >> 24) };
}

// Gzips at level 9 so cases can build compressed files. The inner scope destroys the compressor,
// which flushes its last bytes into out before they are read.
std::string compressed (const std::string& content)
{
    juce::MemoryOutputStream out;
    {
        juce::GZIPCompressorOutputStream zip (out, 9);
        zip.write (content.data(), content.size());
    }
    return { static_cast<const char*> (out.getData()), out.getDataSize() };
}

// Reads the file back as raw bytes so a test can compare them with what it wrote.
std::string bytesOf (const juce::File& file)
{
    juce::MemoryBlock block;
    file.loadFileAsData (block);
    return { static_cast<const char*> (block.getData()), block.getSize() };
}

class Settings : public testing::Test
{
protected:
    // Deleting the instance here keeps one test's values from reaching the next.
    void TearDown() override
    {
        if (auto* s = SettingsFile::getInstance())
            delete s;
    }

    // Declared before folders, so both directories exist when the override is made and outlive it;
    // the settings code then only sees these temporary folders.
    qelo::test::TemporaryDirectory user, common;
    KnownFolders::ScopedOverride folders { user.dir, common.dir };
};
} // namespace

TEST_F (Settings, FileLivesUnderMakerAndSettingsNameInTheUserFolder)
{
    // The path is the user folder, then a maker folder, then the product name used both as a
    // folder and as the file name with a .settings extension.
    EXPECT_EQ (SettingsFile::getFile(),
               user.dir.getChildFile ("Velmar Audio").getChildFile ("Test Product").getChildFile ("Test Product.settings"));

    const auto options = SettingsFile::getOptions();
    EXPECT_EQ (options.storageFormat, juce::PropertiesFile::storeAsCompressedBinary);
    // A delay of zero means each change is written at once, which later tests rely on.
    EXPECT_EQ (options.millisecondsBeforeSaving, 0);
    EXPECT_FALSE (options.commonToAllUsers);
}

TEST_F (Settings, DefaultsWithoutAFileAndValuesWrittenAtOnce)
{
    auto* settings = SettingsFile::getInstance();
    ASSERT_NE (settings, nullptr);
    EXPECT_EQ (settings->getIntValue ("uiScale", 100), 100);
    EXPECT_TRUE (settings->getBoolValue ("FirstRun", true));
    EXPECT_FALSE (SettingsFile::getFile().exists());

    settings->setValue ("uiScale", 150);
    ASSERT_TRUE (SettingsFile::getFile().existsAsFile()); // on disk before anyone is told

    // An empty value reads back as false.
    settings->setValue ("FirstRun", juce::var());
    EXPECT_FALSE (settings->getBoolValue ("FirstRun", true));

    // A fresh instance reads what the first one wrote.
    delete settings;
    settings = SettingsFile::getInstance();
    EXPECT_EQ (settings->getIntValue ("uiScale", 100), 150);
    EXPECT_FALSE (settings->getBoolValue ("FirstRun", true));
}

TEST_F (Settings, ListenersHearChangesButNotRewritesOfTheSameValue)
{
    auto* settings = SettingsFile::getInstance();
    struct Listener : juce::ChangeListener
    {
        void changeListenerCallback (juce::ChangeBroadcaster*) override { ++calls; }
        int calls = 0;
    } listener;
    settings->addChangeListener (&listener);

    // Pumping messages lets the change notification arrive before the count is read.
    settings->setValue ("uiScale", 80);
    qelo::test::pumpMessages (30);
    EXPECT_EQ (listener.calls, 1);

    const auto modified = SettingsFile::getFile().getLastModificationTime();
    // Setting the same value again must neither notify nor rewrite the file; the unchanged
    // modification time shows there was no write.
    settings->setValue ("uiScale", 80);
    qelo::test::pumpMessages (30);
    EXPECT_EQ (listener.calls, 1);
    EXPECT_EQ (SettingsFile::getFile().getLastModificationTime(), modified);
    settings->removeChangeListener (&listener);
}

TEST_F (Settings, DamagedFileGivesTheDefaultsAndStaysAsItIs)
{
    // Builds one pair as the binary form lays it out: key, zero byte, value, zero byte.
    const auto key = [] (const std::string& k, const std::string& v)
    { return k + '\0' + v + '\0'; };
    // Two well-formed pairs, which the cases below wrap with counts that match or do not.
    const auto good = key ("uiScale", "150") + key ("FirstRun", "");

    struct Case
    {
        const char* what;
        std::string content;
    };
    const Case cases[] = {
        { "empty", "" },
        { "not a properties file", "garbage that is not a properties file" },
        { "broken compression", std::string ("CPRP\x1f\x8b\x08\x00 broken", 14) },
        // JUCE's reader counts down from a negative count past INT_MIN.
        { "count INT_MIN", "PROP" + int32 (INT_MIN) + good },
        { "count INT_MIN, compressed", "CPRP" + compressed (int32 (INT_MIN) + good) },
        { "count past the pairs", "PROP" + int32 (3) + good },
        { "count short of the pairs", "PROP" + int32 (1) + good },
        { "text without its end", "PROP" + int32 (2) + good.substr (0, good.size() - 1) },
        { "empty key", "PROP" + int32 (3) + good + key ("", "1") },
        { "repeated key", "PROP" + int32 (3) + good + key ("uiScale", "80") },
        // Keys JUCE's writer then wrote back out of step with their values.
        { "invalid UTF-8 in a key", "CPRP" + compressed (int32 (3) + key ("a\xff", "1") + good) },
        { "overlong UTF-8 in a key", "CPRP" + compressed (int32 (3) + key ("\xc0\xaf"
                                                                           "a",
                                                                           "1") +
                                                          good) },
        { "invalid UTF-8 in a value", "PROP" + int32 (3) + key ("name", "\xe2\x88") + good },
        // The editor reads these as integers: JUCE's reading overflows on this one.
        { "uiScale INT_MIN", "PROP" + int32 (1) + key ("uiScale", "-2147483648") },
        { "FirstRun INT_MIN", "PROP" + int32 (1) + key ("FirstRun", " -2147483648 and more") },
        // JUCE's XML reader reads past the text of these.
        { "cut XML, invalid byte", "<P a=\"\xff" },
        { "cut XML, cut sequence", "<P a=\"\xf0" },
        { "XML with a DTD", "<!DOCTYPE PROPERTIES SYSTEM \"/etc/passwd\"><PROPERTIES><VALUE name=\"uiScale\" val=\"80\"/></PROPERTIES>" },
        { "XML of another root", "<OTHER><VALUE name=\"uiScale\" val=\"80\"/></OTHER>" },
    };

    // For every case the instance must show the defaults and no properties at all, rather than the
    // part read before the damage, and the file's bytes must come back exactly as written.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto file = SettingsFile::getFile();
        ASSERT_TRUE (file.getParentDirectory().createDirectory());
        ASSERT_TRUE (file.replaceWithData (c.content.data(), c.content.size()));

        auto* settings = SettingsFile::getInstance();
        EXPECT_EQ (settings->getIntValue ("uiScale", 100), 100);
        EXPECT_TRUE (settings->getBoolValue ("FirstRun", true));
        // Zero properties means even a readable first pair is dropped; for example, count 1 with
        // two pairs keeps neither.
        EXPECT_EQ (settings->getAllProperties().size(), 0);
        delete settings;

        EXPECT_EQ (bytesOf (file), c.content);
    }
}

TEST_F (Settings, AnythingButARegularFileIsLeftAloneAndGivesTheDefaults)
{
    // Opened and read as a file, a pipe blocks the host until a writer comes, and a device may
    // never end; a link can loop. None of them is read, or replaced by a write.
    const auto file = SettingsFile::getFile();
    ASSERT_TRUE (file.getParentDirectory().createDirectory());

    enum class Thing
    {
        pipe,
        folder,
        link
    };
    struct Case
    {
        const char* what;
        Thing thing;
        juce::String linkTarget;
    };
    const Case cases[] = {
        { "pipe", Thing::pipe, {} },
        { "link to /dev/zero", Thing::link, "/dev/zero" },
        { "link to /dev/null", Thing::link, "/dev/null" },
        { "empty folder", Thing::folder, {} },
        { "link to itself", Thing::link, file.getFullPathName() },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        std::unique_ptr<qelo::test::WatchedFifo> pipe;
        if (c.thing == Thing::pipe)
        {
            // The pipe stays open until the end of the case, so afterwards it can report whether
            // the settings code opened it for reading.
            pipe = std::make_unique<qelo::test::WatchedFifo> (file);
        }
        else if (c.thing == Thing::folder)
        {
            ASSERT_TRUE (file.createDirectory());
        }
        else
        {
            // Passing true replaces whatever is at the settings path with a link to the target.
            ASSERT_TRUE (juce::File (c.linkTarget).createSymbolicLink (file, true));
        }
        // Taken before the instance opens the path and compared after it is deleted, showing that
        // nothing was replaced or written through.
        const auto before = qelo::test::describePath (file);

        auto* settings = SettingsFile::getInstance();
        EXPECT_EQ (settings->getIntValue ("uiScale", 100), 100);
        EXPECT_TRUE (settings->getBoolValue ("FirstRun", true));
        EXPECT_EQ (settings->getAllProperties().size(), 0);

        // A change stays in memory.
        settings->setValue ("uiScale", 150);
        EXPECT_EQ (settings->getIntValue ("uiScale", 100), 150);
        delete settings;

        EXPECT_EQ (qelo::test::describePath (file), before);
        if (pipe != nullptr)
        {
            EXPECT_FALSE (pipe->wasOpenedForReading());
        }
        // The pipe is released before the path is removed, so the next case starts with nothing at
        // the settings path.
        pipe.reset();

        ASSERT_TRUE (file.isDirectory() ? file.deleteRecursively() : file.deleteFile());
    }
}

TEST_F (Settings, ADamagedFileIsReplacedWholeAtTheNextChange)
{
    const auto file = SettingsFile::getFile();
    ASSERT_TRUE (file.getParentDirectory().createDirectory());
    // A compressed file with a count of 2 whose first key has invalid UTF-8. The explicit length
    // of 16 keeps the embedded zero bytes.
    const auto content = "CPRP" + compressed (int32 (2) + std::string ("a\xff\0"
                                                                       "1\0uiScale\0"
                                                                       "150\0",
                                                                       16));
    ASSERT_TRUE (file.replaceWithData (content.data(), content.size()));

    auto* settings = SettingsFile::getInstance();
    // The first change replaces the damaged file whole, so only FirstRun is stored afterwards and
    // uiScale from the old file is gone.
    settings->setValue ("FirstRun", juce::var());
    delete settings;

    settings = SettingsFile::getInstance();
    EXPECT_EQ (settings->getAllProperties().getAllKeys(), juce::StringArray ("FirstRun"));
    EXPECT_FALSE (settings->getBoolValue ("FirstRun", true));
    EXPECT_EQ (settings->getIntValue ("uiScale", 100), 100);
}

TEST_F (Settings, EverySettingSavedIsReadBack)
{
    // The set mixes a negative number, an empty value, a multi-byte UTF-8 key and value, a 20,000
    // character value (10 characters times 2000) and 50 numbered keys.
    juce::StringPairArray written;
    written.set ("uiScale", "-120");
    written.set ("FirstRun", "");
    written.set (juce::String::fromUTF8 ("n\xc3\xa4me \xe4\xb8\xad \xf0\x9f\x98\x80"), juce::String::fromUTF8 ("\xe2\x88\x9e and \xc3\xa9"));
    written.set ("long", juce::String::repeatedString ("0123456789", 2000));
    for (int i = 0; i < 50; ++i)
        written.set ("key " + juce::String (i), juce::String (i * 7));

    auto* settings = SettingsFile::getInstance();
    for (int i = 0; i < written.size(); ++i)
        settings->setValue (written.getAllKeys()[i], written.getAllValues()[i]);
    delete settings;

    settings = SettingsFile::getInstance();
    // The whole set read back must equal the set that was written.
    EXPECT_EQ (settings->getAllProperties(), written);
    EXPECT_EQ (settings->getIntValue ("uiScale", 100), -120);
}

TEST_F (Settings, FilesJucesOwnPropertiesFileWroteAreRead)
{
    // The compressed form is ours; the other two are still read as JUCE reads them.
    for (auto format : { juce::PropertiesFile::storeAsCompressedBinary, juce::PropertiesFile::storeAsBinary, juce::PropertiesFile::storeAsXML })
    {
        SCOPED_TRACE ((int) format);
        SettingsFile::getFile().deleteFile();
        {
            auto options = SettingsFile::getOptions();
            options.storageFormat = format;
            // Our options with only the format changed. The scope ends this PropertiesFile so its
            // writes are on disk before SettingsFile reads them.
            juce::PropertiesFile written (SettingsFile::getFile(), options);
            written.setValue ("uiScale", 80);
            written.setValue ("FirstRun", juce::var());
            // A value holding XML text must come back as a plain string in every format, including
            // the XML one.
            written.setValue ("tree", "<A b=\"1\"/>");
        }

        // The unique_ptr deletes the instance each round, so each format is read by a fresh one.
        std::unique_ptr<SettingsFile> settings (SettingsFile::getInstance());
        EXPECT_EQ (settings->getIntValue ("uiScale", 100), 80);
        EXPECT_FALSE (settings->getBoolValue ("FirstRun", true));
        EXPECT_EQ (settings->getValue ("tree"), "<A b=\"1\"/>");
    }
}

TEST_F (Settings, ConcurrentFirstUseCreatesOneInstance)
{
    // Eight threads race on the first call to getInstance; every pointer must equal the first, and
    // that pointer must not be null.
    std::vector<SettingsFile*> seen (8, nullptr);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < seen.size(); ++i)
        threads.emplace_back ([&seen, i]
                              { seen[i] = SettingsFile::getInstance(); });
    for (auto& t : threads)
        t.join();

    for (auto* s : seen)
        EXPECT_EQ (s, seen[0]);
    EXPECT_NE (seen[0], nullptr);
}
