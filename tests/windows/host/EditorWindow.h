#pragma once

#include <pluginterfaces/vst/ivsteditcontroller.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

/** A plug-in's editor, open in a real window of its own as a host shows it. The host's thread
    serves the plug-in's messages only while serve() runs: on Linux the window's frame is the run
    loop with which the plug-in registers its event handlers and timers (so from then on the
    plug-in's message thread is the host's), on Windows serve() pumps the thread's messages. */
class EditorWindow
{
public:
    EditorWindow();
    ~EditorWindow();

    /** False, with getError() telling why, when no editor could be opened. */
    bool open (Steinberg::Vst::IEditController& controller);

    /** Serves the plug-in's events and timers for that long. */
    void serve (std::chrono::milliseconds duration);

    /** The pixels where the editor shows them (8-bit RGB, top row first), at the editor's size. */
    bool readPixels (std::vector<std::uint8_t>& rgb, int& width, int& height);

    const std::string& getError() const { return error; }

private:
    struct Native;
    std::unique_ptr<Native> native;
    std::string error;

    EditorWindow (const EditorWindow&) = delete;
    EditorWindow& operator= (const EditorWindow&) = delete;
};
