#include "PresetManager.h"

#include "../processor/FileProbe.h"
#include "../processor/KnownFolders.h"
#include "../processor/ProductInfo.h"
#include "../processor/QeloAudioProcessor.h"
#include "../processor/ValueTexts.h"
#include "../processor/XmlGate.h"

#include <iostream>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace
{
void printLine (const juce::String& text)
{
    std::cout << text.toStdString() << std::endl;
}

/** Built-in first, then user presets, then factory presets; then group and name, naturally. */
struct PresetOrder
{
    static int rank (const PresetInfo& p) { return p.isBuiltIn ? 0 : (p.isUser ? 1 : 2); }

    static int compareElements (const PresetInfo& a, const PresetInfo& b)
    {
        if (const int r = rank (a) - rank (b); r != 0)
            return r < 0 ? -1 : 1;

        if (const int g = a.group.compareNatural (b.group, false); g != 0)
            return g;

        return a.name.compareNatural (b.name, false);
    }
};

/** A name that stays inside the user folder once the extension is added and that every platform
    takes as a file name: no path separator, no "." or "..", nothing the platform takes for an
    absolute path, no control character. */
bool isSafePresetName (const juce::String& name)
{
    for (auto p = name.getCharPointer(); ! p.isEmpty();)
        if (const auto c = p.getAndAdvance(); c < 0x20 || c == 0x7f)
            return false;

    return ! name.containsAnyOf ("/\\") && name != "." && name != ".." && ! juce::File::isAbsolutePath (name);
}

/** Writes the document to a temporary file beside the target, then moves it over the target,
    so that a failed write never leaves a half-written preset behind. */
bool writeReplacing (const juce::XmlElement& xml, const juce::File& target)
{
    // The temporary name does not end in the preset extension, so no rescan lists it.
    const auto temporary = target.getParentDirectory().getNonexistentChildFile (target.getFileName() + "_temp", ".tmp", false);
    juce::TemporaryFile temp (target, temporary);

    {
        juce::FileOutputStream out (temp.getFile());
        if (! out.openedOk())
            return false;

        xml.writeTo (out, {});
        out.flush();

        if (out.getStatus().failed())
            return false;
    }

    return temp.overwriteTargetFileWithTemporary();
}

/** A preset file's document. The bytes are read here and pass the XML gate before JUCE's
    parser sees them: given the file itself, the parser would also open any file a document
    type definition names, and it hangs or reads past its text on some damaged documents. */
std::unique_ptr<juce::XmlElement> readPresetDocument (const juce::File& file, juce::String& error)
{
    // Far above any preset; a larger file is not read whole.
    constexpr size_t maximumSize = 1 << 20;

    // Only a regular file is opened: a pipe or a device would block or never end.
    juce::MemoryBlock bytes;
    switch (FileProbe::readRegularFile (file, maximumSize, bytes))
    {
        case FileProbe::ReadResult::ok:
            return XmlGate::parse (bytes.getData(), bytes.getSize(), &error);
        case FileProbe::ReadResult::missing:
            error = "cannot read the file";
            break;
        case FileProbe::ReadResult::notRegular:
            error = "not a regular file";
            break;
        case FileProbe::ReadResult::tooLarge:
            error = "file too large";
            break;
    }
    return {};
}

struct ScopedFlag
{
    explicit ScopedFlag (std::atomic<bool>& f)
        : flag (f)
    {
        flag = true;
    }
    ~ScopedFlag() { flag = false; }
    std::atomic<bool>& flag;
};
} // namespace

//==============================================================================
PresetManager::PresetManager (QeloAudioProcessor& owner)
    : processor (owner)
{
    presets.add ({ builtInId, builtInGroup, false, "Default", true, {} });
    rescan (false);

    currentPreset = presets.getFirst();
    modified = false;

    snapshotSize = processor.getParameters().size();
    parameterSnapshot.reset (new std::atomic<float>[(size_t) juce::jmax (1, snapshotSize)]);
    takeSnapshot();

    processor.addListener (this);
    startTimer (rescanIntervalMs);
    modifiedNotice.startTimer (modifiedNoticeIntervalMs);
}

PresetManager::~PresetManager()
{
    stopTimer();
    processor.removeListener (this);
    modifiedNotice.stopTimer();
    masterReference.clear();
}

//==============================================================================
void PresetManager::rescanPresets()
{
    rescan (true);
}

void PresetManager::timerCallback()
{
    rescan (false);
}

void PresetManager::rescan (bool raiseFolderError)
{
    // The file system is read before the list is locked, and a folder only when it changed.
    std::vector<ScannedFolder> folders;
    bool listed = false;

    const auto factoryFolder = getFactoryPresetFolder();
    if (factoryFolder != juce::File())
        for (const auto& sub : folderCache.subfolders (factoryFolder, listed))
            folders.push_back ({ sub.getFileName(), false, &folderCache.presetFiles (sub, listed) });

    std::optional<PresetException> folderError;
    try
    {
        folders.push_back ({ userGroup, true, &folderCache.presetFiles (getUserPresetFolder(), listed) });
    }
    catch (const PresetException& e)
    {
        folderError = e;
    }

    // A folder gone from the scan counts as a change.
    listed = folderCache.endScan() || listed;

    juce::StringArray lines;
    bool changed = false;

    {
        const juce::ScopedLock sl (listLock);

        // With the same files as at the last rescan, and the list as that rescan left it,
        // nothing would be found or dropped.
        if (listed || listChanges != listChangesAtLastScan)
            changed = mergeScanned (folders, lines);

        listChangesAtLastScan = listChanges;
    }

    for (const auto& line : lines)
        printLine (line);

    if (changed)
        listeners.call ([] (PresetChangeListener& l)
                        { l.presetListChanged(); });

    if (folderError.has_value() && raiseFolderError)
        throw *folderError;
}

bool PresetManager::mergeScanned (const std::vector<ScannedFolder>& folders, juce::StringArray& lines)
{
    bool changed = false;

    // Paths compare without regard to case; one lookup table per rescan keeps it linear.
    std::unordered_map<juce::String, int> idsByPath;
    for (const auto& p : presets)
        if (! p.isBuiltIn)
            idsByPath.emplace (p.path.toLowerCase(), p.id);

    std::unordered_set<int> seen;

    for (const auto& folder : folders)
    {
        for (const auto& file : *folder.files)
        {
            const auto path = file.getFullPathName();
            const auto key = path.toLowerCase();

            if (auto it = idsByPath.find (key); it != idsByPath.end())
            {
                seen.insert (it->second);
                continue;
            }

            const PresetInfo info { nextPresetId++, folder.group, folder.isUser, file.getFileNameWithoutExtension(), false, path };
            insertSorted (info);
            idsByPath.emplace (key, info.id);
            seen.insert (info.id);
            changed = true;
            lines.add ("Found new preset '" + path + "'");
        }
    }

    for (int i = presets.size(); --i >= 0;)
    {
        const auto& p = presets.getReference (i);
        if (! p.isBuiltIn && seen.count (p.id) == 0)
        {
            lines.add ("Preset '" + p.name + "' no longer exists");
            presets.remove (i);
            ++listChanges;
            changed = true;
        }
    }

    return changed;
}

void PresetManager::savePreset (const juce::String& name)
{
    auto file = getUserPresetFile (name);

    // Names match without regard to case, so a listed user preset of this name is the one being
    // saved: write its own file, or a case-sensitive file system would take a second, unlisted one.
    if (const auto existing = findPreset (userGroup, name); existing.id != 0 && existing.isUser)
        file = juce::File (existing.path);

    const auto path = file.getFullPathName();
    printLine ("Saving " + path);

    const auto xml = processor.copyStateAsXml();
    if (xml == nullptr || ! writeReplacing (*xml, file))
        throw PresetException ("Couldn't write to file '" + path + "'");

    bool added = false;
    {
        const juce::ScopedLock sl (listLock);
        if (findUnlocked (userGroup, name).id == 0)
        {
            insertSorted ({ nextPresetId++, userGroup, true, name, false, path });
            added = true;
        }
    }

    if (added)
        listeners.call ([] (PresetChangeListener& l)
                        { l.presetListChanged(); });

    {
        const juce::ScopedLock sl (listLock);
        currentPreset = findUnlocked (userGroup, name);
    }

    modified = false;
    takeSnapshot();
    notifyCurrent (false);
}

void PresetManager::loadPreset (int id)
{
    const auto record = getPresetById (id);
    if (record.id == 0)
        throw PresetException ("Invalid preset id");

    if (! record.isBuiltIn)
    {
        printLine ("Loading " + record.path);

        juce::String error;
        const auto xml = readPresetDocument (juce::File (record.path), error);
        if (xml == nullptr)
            throw PresetException ("Error when parsing '" + record.path + "': " + error);

        const ScopedFlag whileLoading (loading);
        processor.replaceStateFromXml (*xml);
        takeSnapshot();
    }
    else if (record.name == "Default")
    {
        const ScopedFlag whileLoading (loading);
        const auto& parameters = processor.getParameters();
        for (int i = 0; i < parameters.size(); ++i)
        {
            const float v = parameters[i]->getDefaultValue();
            parameters[i]->setValueNotifyingHost (v);
            storeSnapshot (i, v);
        }
    }

    {
        const juce::ScopedLock sl (listLock);
        currentPreset = record;
    }

    modified = false;
    notifyCurrent (false);
}

void PresetManager::setCurrentPreset (int id, bool isModified)
{
    const auto record = getPresetById (id);
    if (record.id == 0)
        throw PresetException ("Invalid preset id");

    {
        const juce::ScopedLock sl (listLock);
        currentPreset = record;
    }

    modified = isModified;
    if (! isModified)
        takeSnapshot();

    // The notice reads the record and the flag when it runs on the message thread.
    auto notice = [weak = juce::WeakReference<PresetManager> (this)]
    {
        if (auto* self = weak.get())
        {
            const auto current = self->getCurrentPreset();
            const bool flag = self->isModified();
            self->listeners.call ([&] (PresetChangeListener& l)
                                  { l.presetChanged (current); });
            self->listeners.call ([&] (PresetChangeListener& l)
                                  { l.presetModifiedChanged (flag); });
        }
    };
    runOnMessageThread (std::move (notice));
}

void PresetManager::deletePreset (int id)
{
    const auto record = getPresetById (id);
    if (record.path.isEmpty())
        return;

    const juce::File file (record.path);
    if (! file.existsAsFile())
        return;

    printLine ("Deleting " + record.path);
    file.deleteFile();
    rescan (false);
}

//==============================================================================
juce::Array<PresetInfo> PresetManager::getPresets() const
{
    const juce::ScopedLock sl (listLock);
    return presets;
}

PresetInfo PresetManager::getPresetById (int id) const
{
    for (const auto& p : getPresets())
        if (p.id == id)
            return p;

    return { 0, {}, false, {}, true, {} };
}

PresetInfo PresetManager::findPreset (const juce::String& group, const juce::String& name) const
{
    const juce::ScopedLock sl (listLock);
    return findUnlocked (group, name);
}

PresetInfo PresetManager::findUnlocked (const juce::String& group, const juce::String& name) const
{
    for (const auto& p : presets)
        if ((group.isEmpty() || p.group.equalsIgnoreCase (group)) && p.name.equalsIgnoreCase (name))
            return p;

    return { 0, {}, false, {}, true, {} };
}

PresetInfo PresetManager::findPresetByPath (const juce::String& path) const
{
    for (const auto& p : getPresets())
        if (p.path.equalsIgnoreCase (path))
            return p;

    return { 0, {}, false, {}, true, {} };
}

PresetInfo PresetManager::getRelativePreset (int offset) const
{
    const auto list = getPresets();
    const int currentId = getCurrentPreset().id;

    int index = 0;
    bool found = false;
    for (int i = 0; i < list.size(); ++i)
    {
        if (list.getReference (i).id == currentId)
        {
            index = i;
            found = true;
            break;
        }
    }

    if (found)
    {
        index = (index + offset) % list.size();
        if (index < 0)
            index += list.size();
    }
    else
    {
        std::cout << "Preset not found" << std::flush;
    }

    return list[index];
}

PresetInfo PresetManager::getCurrentPreset() const
{
    const juce::ScopedLock sl (listLock);
    return currentPreset;
}

bool PresetManager::isModified() const
{
    return modified;
}

void PresetManager::addListener (PresetChangeListener* listener)
{
    if (listener != nullptr)
        listeners.add (listener);
}

void PresetManager::removeListener (PresetChangeListener* listener)
{
    listeners.remove (listener);
}

//==============================================================================
juce::File PresetManager::getUserPresetFolder() const
{
    const auto folder = KnownFolders::getUserApplicationData()
                            .getChildFile (makerName)
                            .getChildFile (getProductInfo().presetFolder)
                            .getChildFile (userGroup);

    if (! folder.isDirectory())
    {
        const auto result = folder.createDirectory();
        if (result.failed())
            throw PresetException ("Failed to create preset directory '" + folder.getFullPathName() + "' : " + result.getErrorMessage());
    }

    return folder;
}

juce::File PresetManager::getFactoryPresetFolder() const
{
    return KnownFolders::getCommonApplicationData()
        .getChildFile (makerName)
        .getChildFile (getProductInfo().presetFolder);
}

juce::File PresetManager::getUserPresetFile (const juce::String& name) const
{
    if (! isSafePresetName (name))
        throw PresetException ("Invalid preset name '" + name + "'");

    const auto folder = getUserPresetFolder();
    const auto file = folder.getChildFile (name + fileExtension);

    if (file.getParentDirectory() != folder)
        throw PresetException ("Invalid preset name '" + name + "'");

    return file;
}

//==============================================================================
void PresetManager::audioProcessorParameterChanged (juce::AudioProcessor*, int parameterIndex, float newValue)
{
    // Any thread, the audio thread included: atomics only, and one notice per clearing of the flag.
    if (loading || modified)
        return;

    const float old = (parameterIndex >= 0 && parameterIndex < snapshotSize) ? parameterSnapshot[(size_t) parameterIndex].load() : 0.0f;
    if (std::abs (newValue - old) <= modifiedThreshold)
        return;

    bool expected = false;
    if (! modified.compare_exchange_strong (expected, true))
        return;

    modifiedNotice.pending.store (true);
}

// GCC 12 takes the listener list's iterator, which unlinks itself when it goes, for a dangling
// pointer once this is inlined.
#if defined(__GNUC__) && ! defined(__clang__) && __GNUC__ >= 12
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdangling-pointer"
#endif
void PresetManager::ModifiedNotice::timerCallback()
{
    if (! pending.exchange (false))
        return;

    // A load, save or select may have cleared the flag (and told the listeners) since this was
    // raised; a late "modified" would then contradict the manager.
    if (manager.isModified())
        manager.listeners.call ([] (PresetChangeListener& l)
                                { l.presetModifiedChanged (true); });
}
#if defined(__GNUC__) && ! defined(__clang__) && __GNUC__ >= 12
#pragma GCC diagnostic pop
#endif

//==============================================================================
void PresetManager::insertSorted (const PresetInfo& info)
{
    PresetOrder order;
    presets.addSorted (order, info);
    ++listChanges;
}

void PresetManager::storeSnapshot (int index, float value)
{
    // The parameter list is complete before the manager is made, so every index has a slot.
    if (index >= 0 && index < snapshotSize)
        parameterSnapshot[(size_t) index].store (value);
}

void PresetManager::takeSnapshot()
{
    const auto& parameters = processor.getParameters();
    for (int i = 0; i < parameters.size(); ++i)
        storeSnapshot (i, parameters[i]->getValue());
}

void PresetManager::notifyCurrent (bool isModified)
{
    const auto current = getCurrentPreset();
    listeners.call ([&] (PresetChangeListener& l)
                    { l.presetChanged (current); });
    listeners.call ([&] (PresetChangeListener& l)
                    { l.presetModifiedChanged (isModified); });
}
