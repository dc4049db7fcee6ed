#include "TestHelpers.h"

#include <processor/KnownFolders.h>
#include <processor/SettingsFile.h>

#include <gtest/gtest.h>

#include <thread>

namespace
{
class Settings : public testing::Test
{
protected:
    void TearDown() override
    {
        if (auto* s = SettingsFile::getInstance())
            delete s;
    }

    qelo::test::TemporaryDirectory user, common;
    KnownFolders::ScopedOverride folders { user.dir, common.dir };
};
} // namespace

TEST_F (Settings, FileLivesUnderMakerAndSettingsNameInTheUserFolder)
{
    EXPECT_EQ (SettingsFile::getFile(),
               user.dir.getChildFile ("Velmar Audio").getChildFile ("Test Product").getChildFile ("Test Product.settings"));

    const auto options = SettingsFile::getOptions();
    EXPECT_EQ (options.storageFormat, juce::PropertiesFile::storeAsCompressedBinary);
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

    settings->setValue ("uiScale", 80);
    qelo::test::pumpMessages (30);
    EXPECT_EQ (listener.calls, 1);

    const auto modified = SettingsFile::getFile().getLastModificationTime();
    settings->setValue ("uiScale", 80);
    qelo::test::pumpMessages (30);
    EXPECT_EQ (listener.calls, 1);
    EXPECT_EQ (SettingsFile::getFile().getLastModificationTime(), modified);
    settings->removeChangeListener (&listener);
}

TEST_F (Settings, DamagedFileGivesTheDefaults)
{
    for (const char* content : { "", "garbage that is not a properties file", "\x1f\x8b\x08\x00 broken gzip" })
    {
        ASSERT_TRUE (SettingsFile::getFile().getParentDirectory().createDirectory());
        ASSERT_TRUE (SettingsFile::getFile().replaceWithText (content));

        auto* settings = SettingsFile::getInstance();
        EXPECT_EQ (settings->getIntValue ("uiScale", 100), 100);
        EXPECT_TRUE (settings->getBoolValue ("FirstRun", true));
        delete settings;
    }
}

TEST_F (Settings, ConcurrentFirstUseCreatesOneInstance)
{
    std::vector<SettingsFile*> seen (8, nullptr);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < seen.size(); ++i)
        threads.emplace_back ([&seen, i] { seen[i] = SettingsFile::getInstance(); });
    for (auto& t : threads)
        t.join();

    for (auto* s : seen)
        EXPECT_EQ (s, seen[0]);
    EXPECT_NE (seen[0], nullptr);
}
