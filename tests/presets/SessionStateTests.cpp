/*
 * Tests the processor's session chunk: an 8-byte header of four magic bytes and a little-endian
 * 32-bit length, then the XML text on one line, then a zero byte. Chunks are built and read here
 * byte by byte and through JUCE's own parser, so the checks do not rest on the code under test.
 * The tests cover the layout, round trips through a second instance, preset notices after a
 * restore on another thread, how the PRESET element picks a preset, damaged chunks that must
 * change nothing, and which PARAM value each parameter takes.
 */
#include "PresetTestProduct.h"

#include <gtest/gtest.h>

#include <thread>

using namespace qelo::test;

namespace
{
juce::MemoryBlock saveState (juce::AudioProcessor& processor)
{
    juce::MemoryBlock block;
    processor.getStateInformation (block);
    return block;
}

/** A chunk built byte by byte: magic, length, the text, a zero byte. */
juce::MemoryBlock chunkOf (const std::string& text, std::uint32_t magic = 0x21324356)
{
    juce::MemoryBlock block;
    const auto length = (std::uint32_t) text.size();
    // Little-endian length of the text alone: a 300-character document gives the bytes 0x2C, 0x01,
    // 0, 0.
    const unsigned char header[8] = { (unsigned char) magic, (unsigned char) (magic >> 8), (unsigned char) (magic >> 16), (unsigned char) (magic >> 24),
                                      (unsigned char) length, (unsigned char) (length >> 8), (unsigned char) (length >> 16), (unsigned char) (length >> 24) };
    block.append (header, 8);
    block.append (text.data(), text.size());
    // The closing zero byte is not counted in the length field, so a chunk is 9 bytes longer than
    // its text.
    block.append ("", 1);
    return block;
}

std::string documentOf (const std::string& rootAndChildren)
{
    // A single space, not a newline, follows the prolog, which matches the one-line form of a
    // saved chunk.
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?> " + rootAndChildren;
}

/** The XML of a chunk, read without the code under test. */
std::unique_ptr<juce::XmlElement> xmlOf (const juce::MemoryBlock& block)
{
    // Skips the 8 header bytes and drops the final zero byte, so the block must hold at least 9
    // bytes.
    return juce::parseXML (juce::String::fromUTF8 (static_cast<const char*> (block.getData()) + 8, (int) block.getSize() - 9));
}

std::string nested (int depth)
{
    std::string s;
    // nested(2) gives <a><a></a></a>.
    for (int i = 0; i < depth; ++i)
        s += "<a>";
    for (int i = 0; i < depth; ++i)
        s += "</a>";
    return s;
}

int countChildren (const juce::XmlElement& xml, const juce::String& tag)
{
    int n = 0;
    // Counts direct children only, with a case-sensitive tag compare, so PRESET and preset are
    // counted apart.
    for (auto* child : xml.getChildIterator())
        n += child->getTagName() == tag ? 1 : 0;
    return n;
}

// The fixture base builds and initialises the processor before each test, with the temporary
// folders already redirected.
class SessionState : public testing::Test, public PresetFixtureBase
{
protected:
    /** Every host parameter away from its default. */
    void setAwayFromDefaults (PresetTestProduct& p)
    {
        // Normalised values: level 0.8 is a plain 1.6 against the default 1, mode 1.0 is the last
        // choice against the middle default, and drive 1.0 switches it on.
        p.globalEnable->setValueNotifyingHost (0.0f);
        p.param ("level").setValueNotifyingHost (0.8f);
        p.param ("freq").setValueNotifyingHost (0.33f);
        p.param ("amount").setValueNotifyingHost (0.61f);
        p.param ("mode").setValueNotifyingHost (1.0f);
        p.param ("drive").setValueNotifyingHost (1.0f);
    }

    std::unique_ptr<PresetTestProduct> freshInstance()
    {
        // Built while the fixture's redirect stands, so it sees the same preset folders as the
        // fixture's processor.
        auto p = std::make_unique<PresetTestProduct>();
        p->initialise();
        return p;
    }
};
} // namespace

//==============================================================================
TEST_F (SessionState, ChunkIsTheBinaryXmlFormWithThePresetLast)
{
    // 0.8 normalised is stored as the plain 1.6 checked at the end, and the change makes the
    // current preset modified.
    processor->param ("level").setValueNotifyingHost (0.8f);
    const auto block = saveState (*processor);
    const auto* bytes = static_cast<const unsigned char*> (block.getData());
    const auto size = block.getSize();

    ASSERT_GT (size, 9u);
    EXPECT_EQ (std::string ((const char*) bytes, 4), "VC2!");
    // Little-endian read of the length field.
    const auto length = (std::uint32_t) bytes[4] | ((std::uint32_t) bytes[5] << 8) | ((std::uint32_t) bytes[6] << 16) | ((std::uint32_t) bytes[7] << 24);
    // The 8 header bytes plus the trailing zero byte make up the difference.
    EXPECT_EQ (length, size - 9);
    EXPECT_EQ (bytes[size - 1], 0);

    const std::string text ((const char*) bytes + 8, length);
    // rfind from position 0 can only match at the start, so this is a prefix check.
    EXPECT_EQ (text.rfind ("<?xml version=\"1.0\" encoding=\"UTF-8\"?> <Qelo>", 0), 0u);
    EXPECT_EQ (text.find ('\n'), std::string::npos);
    EXPECT_EQ (text.find ('\0'), std::string::npos);

    const auto xml = xmlOf (block);
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "Qelo");
    EXPECT_EQ (countChildren (*xml, "PARAM"), processor->getParameters().size());
    EXPECT_EQ (countChildren (*xml, "PRESET"), 1);

    // The PRESET element must come after every PARAM.
    auto* preset = xml->getChildElement (xml->getNumChildElements() - 1);
    ASSERT_EQ (preset->getTagName(), "PRESET");
    ASSERT_EQ (preset->getNumAttributes(), 3);
    EXPECT_EQ (preset->getAttributeName (0), "group");
    EXPECT_EQ (preset->getAttributeName (1), "name");
    EXPECT_EQ (preset->getAttributeName (2), "modified");
    // Without a load, the processor stays on the Default preset of Factory Presets; the level
    // change marks it modified, written as "1".
    EXPECT_EQ (preset->getAttributeValue (0), "Factory Presets");
    EXPECT_EQ (preset->getAttributeValue (1), "Default");
    EXPECT_EQ (preset->getAttributeValue (2), "1");

    EXPECT_NEAR (xml->getChildByAttribute ("id", "level")->getDoubleAttribute ("value"), 1.6, 1.0e-6);
}

TEST_F (SessionState, AFreshInstanceGetsEveryParameterAndThePresetBackByteForByte)
{
    setAwayFromDefaults (*processor);
    quietly ([&]
             { processor->getPresetManager().savePreset ("Session Sound"); });
    // A change after saving, so the restored instance must report the preset as modified.
    processor->param ("amount").setValueNotifyingHost (0.2f);
    const auto first = saveState (*processor);

    auto restored = freshInstance();
    restored->setStateInformation (first.getData(), (int) first.getSize());

    EXPECT_EQ (restored->values(), processor->values());
    EXPECT_FLOAT_EQ (restored->gainNode->gain->get(), 1.6f); // the graph follows the restored value
    const auto current = restored->getPresetManager().getCurrentPreset();
    EXPECT_EQ (current.group, "User Presets");
    EXPECT_EQ (current.name, "Session Sound");
    EXPECT_EQ (current.id, processor->getPresetManager().getCurrentPreset().id);
    EXPECT_TRUE (restored->getPresetManager().isModified());

    const auto second = saveState (*restored);
    // Saving the restored state reproduces the original chunk, and saving it twice gives the same
    // bytes.
    EXPECT_EQ (second, first);
    EXPECT_EQ (saveState (*restored), second);
}

TEST_F (SessionState, RestoreOnAHostThreadPostsThePresetNotices)
{
    setAwayFromDefaults (*processor);
    quietly ([&]
             { processor->getPresetManager().savePreset ("Threaded"); });
    const auto chunk = saveState (*processor);

    auto restored = freshInstance();
    NoticeRecorder recorder;
    restored->getPresetManager().addListener (&recorder);

    // The restore runs off the message thread, as a host may call it.
    std::thread host ([&]
                      { restored->setStateInformation (chunk.getData(), (int) chunk.getSize()); });
    host.join();

    EXPECT_EQ (restored->values(), processor->values());
    EXPECT_EQ (restored->getPresetManager().getCurrentPreset().name, "Threaded");
    EXPECT_FALSE (restored->getPresetManager().isModified());
    // Values and selection are in place once the thread ends, but no listener notice has arrived
    // yet.
    EXPECT_TRUE (recorder.events.isEmpty());

    pumpMessages (50);
    // Once the queued messages run, exactly two notices arrive, in this order, and no list notice.
    EXPECT_EQ (recorder.events.joinIntoString (","), "preset Threaded,unmodified");
    // The recorder is declared after restored and is destroyed first, so it is removed from the
    // manager before then.
    restored->getPresetManager().removeListener (&recorder);
}

TEST_F (SessionState, RestoreThenSaveWritesExactlyOnePresetElement)
{
    // Holds both an upper-case and a lower-case preset element; the restored state must still save
    // only one.
    const auto chunk = chunkOf (documentOf ("<Qelo><PARAM id=\"level\" value=\"1.5\"/>"
                                            "<PRESET group=\"\" name=\"Default\" modified=\"0\"/>"
                                            "<preset group=\"x\" name=\"y\"/></Qelo>"));
    processor->setStateInformation (chunk.getData(), (int) chunk.getSize());
    ASSERT_TRUE (processor->parameters->state.getChildWithName ("PRESET").isValid()); // kept in the live tree

    const auto xml = xmlOf (saveState (*processor));
    ASSERT_NE (xml, nullptr);
    int presetElements = 0;
    for (auto* child : xml->getChildIterator())
        presetElements += child->getTagName().equalsIgnoreCase ("PRESET") ? 1 : 0;
    EXPECT_EQ (presetElements, 1);
    EXPECT_EQ (xml->getChildElement (xml->getNumChildElements() - 1)->getTagName(), "PRESET");

    // A preset saved now carries the tree as it stands; loading it and saving the session
    // still gives one.
    quietly ([&]
             { processor->getPresetManager().savePreset ("Carrier"); });
    quietly ([&]
             { processor->getPresetManager().loadPreset (processor->getPresetManager().findPreset ("", "Carrier").id); });
    const auto again = xmlOf (saveState (*processor));
    EXPECT_EQ (countChildren (*again, "PRESET"), 1);
    EXPECT_EQ (countChildren (*again, "preset"), 0);
    // The saved session names the preset that was loaded last.
    EXPECT_EQ (again->getChildByName ("PRESET")->getStringAttribute ("name"), "Carrier");
}

TEST_F (SessionState, PresetElementSelectsByGroupAndNameIgnoringCase)
{
    auto& presets = processor->getPresetManager();
    quietly ([&]
             { presets.savePreset ("Mine"); });
    // Two factory presets with the same name in different groups, holding no PARAM; the rescan
    // below picks them up.
    writePresetFile (folders.factoryFolder().getChildFile ("Pop").getChildFile ("Lead.Qelopr"), {});
    writePresetFile (folders.factoryFolder().getChildFile ("Rock").getChildFile ("Lead.Qelopr"), {});
    quietly ([&]
             { presets.rescanPresets(); });

    struct Case
    {
        const char* what;
        std::string document;
        const char* group;
        const char* name;
        bool modified;
    };
    // Case by case: modified="no" counts as false and "true" as true; with two PRESET elements the
    // first is taken; an empty group with a name in other case selects Pop/Lead here; a missing or
    // unknown preset falls back to the factory Default.
    const Case cases[] = {
        { "no modified attribute", "<Qelo><PARAM id=\"level\" value=\"1.5\"/><PRESET group=\"User Presets\" name=\"Mine\"/></Qelo>", "User Presets", "Mine", true },
        { "empty group", "<Qelo><PARAM id=\"level\" value=\"1.5\"/><PRESET group=\"\" name=\"lead\" modified=\"0\"/></Qelo>", "Pop", "Lead", false },
        { "root and names in other case", "<qELO><PARAM id=\"level\" value=\"1.5\"/><preset group=\"user presets\" name=\"MINE\" modified=\"no\"/></qELO>", "User Presets", "Mine", false },
        { "two elements", "<Qelo><PARAM id=\"level\" value=\"1.5\"/><PRESET group=\"Rock\" name=\"Lead\" modified=\"true\"/><PRESET group=\"User Presets\" name=\"Mine\" modified=\"0\"/></Qelo>", "Rock", "Lead", true },
        { "preset gone", "<Qelo><PARAM id=\"level\" value=\"1.5\"/><PRESET group=\"User Presets\" name=\"Gone\" modified=\"0\"/></Qelo>", "Factory Presets", "Default", true },
        { "no preset element", "<Qelo><PARAM id=\"level\" value=\"1.5\"/></Qelo>", "Factory Presets", "Default", true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Each case starts from the same selected preset, so a case that selects none shows where
        // the selection falls back to.
        presets.loadPreset (1);
        const auto chunk = chunkOf (documentOf (c.document));
        processor->setStateInformation (chunk.getData(), (int) chunk.getSize());

        // Plain 1.5 on a 0 to 2 range is 0.75 normalised, so the values apply whatever the PRESET
        // element says.
        EXPECT_FLOAT_EQ (processor->param ("level").getValue(), 0.75f);
        EXPECT_EQ (presets.getCurrentPreset().group, c.group);
        EXPECT_EQ (presets.getCurrentPreset().name, c.name);
        // Where no preset is selected the flag is what the restored values made it.
        EXPECT_EQ (presets.isModified(), c.modified);
    }
}

TEST_F (SessionState, DamagedChunksChangeNothing)
{
    setAwayFromDefaults (*processor);
    quietly ([&]
             { processor->getPresetManager().savePreset ("Safe"); });
    // Changed after saving so the modified flag is on, and every case below must leave it on.
    processor->param ("amount").setValueNotifyingHost (0.1f);

    // A good chunk of other values to damage.
    auto other = freshInstance();
    // Different values, so a damaged chunk that wrongly got through would show in the comparison.
    other->param ("level").setValueNotifyingHost (0.1f);
    other->param ("mode").setValueNotifyingHost (0.0f);
    const auto good = saveState (*other);
    const auto* goodBytes = static_cast<const char*> (good.getData());

    // Copies the good chunk and overwrites bytes starting at the offset.
    auto patched = [&] (size_t offset, std::initializer_list<unsigned char> bytes)
    {
        juce::MemoryBlock b (good);
        size_t i = offset;
        for (auto v : bytes)
            static_cast<unsigned char*> (b.getData())[i++] = v;
        return b;
    };
    // The header is followed by size - 8 bytes (text plus zero), and this length claims one more:
    // a 300-byte chunk gets 293. Only the low two bytes are patched, so the chunk must stay under
    // 65536 bytes.
    const auto oneTooMany = (std::uint32_t) good.getSize() - 7;
    // Offset of the closing '>' of the root start tag within the chunk: its index in the text,
    // plus the 8 header bytes, plus 5.
    const auto rootEnd = (size_t) (std::string (goodBytes + 8, good.getSize() - 9).find ("<Qelo>") + 8 + 5);

    struct Case
    {
        const char* what;
        juce::MemoryBlock chunk;
    };
    const Case cases[] = {
        { "truncated to half", juce::MemoryBlock (goodBytes, good.getSize() / 2) },
        { "missing its last two bytes", juce::MemoryBlock (goodBytes, good.getSize() - 2) },
        { "header only", juce::MemoryBlock (goodBytes, 8) },
        { "zero length", juce::MemoryBlock() },
        { "wrong magic", patched (0, { 'V', 'C', '1', '!' }) },
        { "zero length field", patched (4, { 0, 0, 0, 0 }) },
        { "negative length field", patched (4, { 0xff, 0xff, 0xff, 0xff }) },
        { "length field one past the data", patched (4, { (unsigned char) oneTooMany, (unsigned char) (oneTooMany >> 8), 0, 0 }) },
        { "huge length field", patched (4, { 0xff, 0xff, 0xff, 0x7f }) },
        { "a zero byte that leaves \"<Qelo\"", patched (rootEnd, { 0 }) },
        { "not UTF-8", chunkOf (documentOf ("<Qelo><PARAM id=\"level\" value=\"0.1\"/><PARAM id=\"x\xc3\x28\" value=\"1\"/></Qelo>")) },
        { "not XML", chunkOf ("level=0.1") },
        { "another root", chunkOf (documentOf ("<Other><PARAM id=\"level\" value=\"0.1\"/></Other>")) },
        // Documents JUCE's parser hangs on, reads past or overflows its stack with, and the
        // rest of what the XML gate refuses.
        { "processing instruction inside the root", chunkOf (documentOf ("<Qelo><?a?>x</Qelo>")) },
        { "unterminated character reference", chunkOf (documentOf ("<Qelo><PARAM id=\"level\" value=\"0.1\"/>&#x")) },
        { "UTF-8 cut at the end", chunkOf (documentOf ("<Qelo><PARAM id=\"level\" value=\"0.1\"/></Qelo>\xf0")) },
        { "overlong UTF-8", chunkOf (documentOf ("<Qelo><PARAM id=\"level\" value=\"0.1\"/><X a=\"\xc0\xae\"/></Qelo>")) },
        { "30,000 nested elements", chunkOf (documentOf ("<Qelo><PARAM id=\"level\" value=\"0.1\"/>" + nested (30000) + "</Qelo>")) },
        { "entity from a DTD", chunkOf ("<!DOCTYPE Qelo [<!ENTITY v \"0.1\">]><Qelo><PARAM id=\"level\" value=\"&v;\"/></Qelo>") },
        { "duplicate attribute", chunkOf (documentOf ("<Qelo><PARAM id=\"level\" value=\"0.1\" value=\"0.9\"/></Qelo>")) },
    };

    // Every damaged case must leave the saved chunk byte-identical to this one.
    const auto before = saveState (*processor);
    const auto valuesBefore = processor->values();

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        processor->setStateInformation (c.chunk.getData(), (int) c.chunk.getSize());

        EXPECT_EQ (processor->values(), valuesBefore);
        EXPECT_EQ (processor->getPresetManager().getCurrentPreset().name, "Safe");
        EXPECT_TRUE (processor->getPresetManager().isModified());
        EXPECT_EQ (saveState (*processor), before);
    }

    // A null pointer with zero size changes nothing either.
    processor->setStateInformation (nullptr, 0);
    EXPECT_EQ (saveState (*processor), before);

    // The undamaged chunk does restore.
    processor->setStateInformation (good.getData(), (int) good.getSize());
    // Matching the other instance shows that the good chunk passes the same gate, so each case
    // above fails for its damage alone.
    EXPECT_EQ (processor->values(), other->values());
}

TEST_F (SessionState, ValuesThatAreNotFiniteLeaveTheirParametersAlone)
{
    processor->param ("level").setValueNotifyingHost (0.8f);
    processor->param ("amount").setValueNotifyingHost (0.3f);
    processor->param ("freq").setValueNotifyingHost (0.4f);

    // From a session chunk...
    const auto chunk = chunkOf (documentOf ("<Qelo><PARAM id=\"level\" value=\"nan\"/><PARAM id=\"amount\" value=\"-inf\"/>"
                                            "<PARAM id=\"freq\" value=\"1e999\"/><PARAM id=\"drive\" value=\"1\"/></Qelo>"));
    // 1e999 overflows to infinity. Each non-finite value is skipped on its own, while drive in the
    // same chunk still applies.
    processor->setStateInformation (chunk.getData(), (int) chunk.getSize());

    EXPECT_FLOAT_EQ (processor->param ("level").getValue(), 0.8f);
    EXPECT_FLOAT_EQ (processor->param ("amount").getValue(), 0.3f);
    EXPECT_FLOAT_EQ (processor->param ("freq").getValue(), 0.4f);
    EXPECT_FLOAT_EQ (processor->param ("drive").getValue(), 1.0f);
    // The gain node keeps the plain 1.6 it had before.
    EXPECT_FLOAT_EQ (processor->gainNode->gain->get(), 1.6f);

    // ...and from a preset file.
    const auto file = folders.userPresetFolder().getChildFile ("Poison.Qelopr");
    // A preset file with no XML prolog and NaN spelled in another case; mode 0 in the same file
    // must still apply.
    ASSERT_TRUE (file.replaceWithText ("<Qelo><PARAM id=\"level\" value=\"NaN\"/><PARAM id=\"mode\" value=\"0\"/></Qelo>"));
    quietly ([&]
             { processor->getPresetManager().rescanPresets(); });
    quietly ([&]
             { processor->getPresetManager().loadPreset (processor->getPresetManager().findPreset ("", "Poison").id); });

    EXPECT_FLOAT_EQ (processor->param ("level").getValue(), 0.8f);
    EXPECT_FLOAT_EQ (processor->param ("mode").getValue(), 0.0f);
    // Walks the live state tree, so no non-finite value reaches it by either path.
    for (const auto& p : processor->parameters->state)
        EXPECT_TRUE (std::isfinite ((double) p.getProperty ("value")));
}

TEST_F (SessionState, EachParameterTakesOneFiniteValueFromItsFirstParam)
{
    // "level" runs from 0 to 2 with the default 1, and stands at 1.6 before each restore.
    struct Case
    {
        const char* what;
        std::string children;
        float level;
    };
    // A PARAM with no value, including a value under another attribute name, resets the parameter
    // to its default of 1. A value that is present but unreadable or not finite leaves 1.6 in
    // place. Out-of-range values are clamped to the ends, and surrounding spaces are trimmed.
    const Case cases[] = {
        { "a value on another element", "<X id=\"level\" value=\"nan\"/>", 1.0f }, // left out: the default
        { "another element after the PARAM", "<PARAM id=\"level\" value=\"0.5\"/><X id=\"level\" value=\"inf\"/>", 0.5f },
        { "a second PARAM", "<PARAM id=\"level\" value=\"0.5\"/><PARAM id=\"level\" value=\"1.5\"/>", 0.5f },
        { "not a number", "<PARAM id=\"level\" value=\"abc\"/>", 1.6f },
        { "a number with text after it", "<PARAM id=\"level\" value=\"0.5x\"/>", 1.6f },
        { "an exponent past any double", "<PARAM id=\"level\" value=\"1e99999999999\"/>", 1.6f },
        { "above the range", "<PARAM id=\"level\" value=\"7\"/>", 2.0f },
        { "far below the range", "<PARAM id=\"level\" value=\"-1e300\"/>", 0.0f },
        { "spaces around", "<PARAM id=\"level\" value=\" 1.25 \"/>", 1.25f },
        { "no value", "<PARAM id=\"level\"/>", 1.0f },
        { "a value as a base64 block", "<PARAM id=\"level\" base64:value=\"-1.AAAA\"/>", 1.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        processor->param ("level").setValueNotifyingHost (0.8f);
        // Unknown ids follow each case: "gone" with no value, and "kept" with value 3, which must
        // come back unchanged.
        const auto chunk = chunkOf (documentOf ("<Qelo>" + c.children + "<PARAM id=\"gone\"/><PARAM id=\"kept\" value=\"3\"/></Qelo>"));
        processor->setStateInformation (chunk.getData(), (int) chunk.getSize());

        auto& level = processor->param ("level");
        EXPECT_NEAR (level.convertFrom0to1 (level.getValue()), c.level, 1.0e-6f);
        EXPECT_NEAR (processor->gainNode->gain->get(), c.level, 1.0e-6f);

        // The saved chunk holds one valued PARAM per parameter, and what the instance holds.
        const auto saved = saveState (*processor);
        const auto xml = xmlOf (saved);
        ASSERT_NE (xml, nullptr);
        for (auto* parameter : processor->getParameters())
        {
            // Assumes every host parameter is ranged; each id must appear exactly once among the
            // saved children.
            const auto id = dynamic_cast<juce::RangedAudioParameter*> (parameter)->paramID;
            int found = 0;
            for (auto* child : xml->getChildIterator())
                found += child->getStringAttribute ("id") == id ? 1 : 0;
            EXPECT_EQ (found, 1) << id;
        }
        // So the valueless "gone" element is not written back as it came in.
        for (auto* child : xml->getChildWithTagNameIterator ("PARAM"))
            EXPECT_TRUE (child->hasAttribute ("value")) << child->getStringAttribute ("id");
        EXPECT_EQ (xml->getChildByAttribute ("id", "kept")->getStringAttribute ("value"), "3");

        auto restored = freshInstance();
        restored->setStateInformation (saved.getData(), (int) saved.getSize());
        // The saved chunk restores to the same values in a second instance.
        EXPECT_EQ (restored->values(), processor->values());
    }

    // JUCE's parser keeps both of two attributes of one name; the first counts, now and saved.
    processor->replaceStateFromXml (*juce::parseXML ("<Qelo><PARAM id=\"level\" value=\"0.5\" value=\"1.5\"/></Qelo>"));
    EXPECT_NEAR (processor->param ("level").convertFrom0to1 (processor->param ("level").getValue()), 0.5f, 1.0e-6f);
    const auto xml = xmlOf (saveState (*processor));
    auto* saved = xml->getChildByAttribute ("id", "level");
    // The id and one value: the second value is not written back.
    EXPECT_EQ (saved->getNumAttributes(), 2);
    EXPECT_EQ (saved->getStringAttribute ("value"), "0.5");
}

TEST_F (SessionState, ASessionAfterAPresetOfAnotherRootCanBeReadBack)
{
    const auto file = folders.userPresetFolder().getChildFile ("Foreign.Qelopr");
    // A preset file whose root differs from the processor's own.
    ASSERT_TRUE (file.replaceWithText ("<Other><PARAM id=\"level\" value=\"0.5\"/><PARAM id=\"amount\" value=\"0.7\"/></Other>"));
    quietly ([&]
             { processor->getPresetManager().rescanPresets(); });
    quietly ([&]
             { processor->getPresetManager().loadPreset (processor->getPresetManager().findPreset ("", "Foreign").id); });
    ASSERT_FLOAT_EQ (processor->param ("amount").getValue(), 0.7f);

    const auto chunk = saveState (*processor);
    // The session is written under the processor's own root, so it passes the root check that the
    // "another root" damaged chunk fails.
    EXPECT_EQ (xmlOf (chunk)->getTagName(), "Qelo");

    auto restored = freshInstance();
    restored->setStateInformation (chunk.getData(), (int) chunk.getSize());
    EXPECT_EQ (restored->values(), processor->values());
    // The preset with the foreign root is still named in the restored selection.
    EXPECT_EQ (restored->getPresetManager().getCurrentPreset().name, "Foreign");
}
