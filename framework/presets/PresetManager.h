#pragma once

#include "PresetChangeListener.h"
#include "PresetException.h"
#include "PresetFolderCache.h"
#include "PresetInfo.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <memory>
#include <vector>

class QeloAudioProcessor;

/** The preset list of one processor: the built-in "Default", the user presets and the factory
    presets, the current preset and whether the parameters have moved away from it.

    Everything but the parameter callback and setCurrentPreset runs on the message thread.
    The list and the current record sit behind a small lock so that a host thread restoring a
    session can look presets up and select one; the audio thread only touches atomics. */
class PresetManager : public juce::AudioProcessorListener,
                      public juce::Timer
{
public:
    explicit PresetManager (QeloAudioProcessor& owner);
    ~PresetManager() override;

    //==============================================================================
    /** Brings the list up to date with both folders; raises when the user folder cannot be made. */
    void rescanPresets();

    /** Writes the current state as a user preset and makes it current. */
    void savePreset (const juce::String& name);

    /** Loads a preset (a file, or the defaults for "Default") and makes it current. */
    void loadPreset (int id);

    /** Makes a preset current without loading it. Safe on any thread but the audio thread. */
    void setCurrentPreset (int id, bool isModified);

    /** Deletes a preset's file and rescans; the built-in preset and unknown ids are ignored. */
    void deletePreset (int id);

    //==============================================================================
    juce::Array<PresetInfo> getPresets() const;
    PresetInfo getPresetById (int id) const;
    PresetInfo findPreset (const juce::String& group, const juce::String& name) const;
    PresetInfo findPresetByPath (const juce::String& path) const;
    PresetInfo getRelativePreset (int offset) const;
    PresetInfo getCurrentPreset() const;
    bool isModified() const;

    void addListener (PresetChangeListener* listener);
    void removeListener (PresetChangeListener* listener);

    //==============================================================================
    /** The user preset folder, created when missing. */
    juce::File getUserPresetFolder() const;

    /** The machine-wide factory preset folder; never created here. */
    juce::File getFactoryPresetFolder() const;

    /** The user preset file of a name; a name that would leave the user folder is refused. */
    juce::File getUserPresetFile (const juce::String& name) const;

    //==============================================================================
    void audioProcessorParameterChanged (juce::AudioProcessor*, int parameterIndex, float newValue) override;
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}

    /** The periodic rescan. */
    void timerCallback() override;

    static constexpr const char* fileExtension = ".Qelopr";
    static constexpr const char* userGroup = "User Presets";
    static constexpr const char* builtInGroup = "Factory Presets";
    static constexpr int builtInId = 1;
    static constexpr int firstFileId = 1000;
    static constexpr int rescanIntervalMs = 1000;
    static constexpr float modifiedThreshold = 1.0e-5f;
    static constexpr int modifiedNoticeIntervalMs = 10;

private:
    /** Rescans; a user folder that cannot be made is skipped, and raised afterwards when asked. */
    void rescan (bool raiseFolderError);

    struct ScannedFolder
    {
        juce::String group;
        bool isUser;
        const juce::Array<juce::File>* files;
    };

    /** Adds the files not listed yet and drops the records of files not found; true when the
        list changed. Called with the list locked. */
    bool mergeScanned (const std::vector<ScannedFolder>& folders, juce::StringArray& lines);

    void insertSorted (const PresetInfo& info);
    PresetInfo findUnlocked (const juce::String& group, const juce::String& name) const;
    void storeSnapshot (int index, float value);
    void takeSnapshot();
    void notifyCurrent (bool isModified);

    /** Delivers "modified" on the message thread. The parameter callback, which may run on the
        audio thread, only raises a flag that this timer polls: a post into the message queue
        can allocate. */
    struct ModifiedNotice : public juce::Timer
    {
        explicit ModifiedNotice (PresetManager& m)
            : manager (m)
        {
        }
        void timerCallback() override;
        PresetManager& manager;
        std::atomic<bool> pending { false };
    };

    //==============================================================================
    QeloAudioProcessor& processor;
    juce::Array<PresetInfo> presets;
    PresetInfo currentPreset;

    // One slot per host parameter, sized once: the audio thread reads it while other
    // threads write it, so it is never reallocated.
    std::unique_ptr<std::atomic<float>[]> parameterSnapshot;
    int snapshotSize = 0;

    std::atomic<bool> modified { false };
    juce::ListenerList<PresetChangeListener> listeners;
    std::atomic<bool> loading { false };
    int nextPresetId = firstFileId;

    juce::CriticalSection listLock; // guards presets and currentPreset

    // The folders' listings, read again only when a folder changed, and a count of the changes
    // made to the list, so that a rescan that finds the same files skips the merge.
    PresetFolderCache folderCache { fileExtension };
    int listChanges = 0;
    int listChangesAtLastScan = -1;
    ModifiedNotice modifiedNotice { *this };

    JUCE_DECLARE_WEAK_REFERENCEABLE (PresetManager)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetManager)
};
