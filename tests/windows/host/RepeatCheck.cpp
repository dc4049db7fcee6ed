#include "RepeatCheck.h"

#include "CheckList.h"
#include "EditorWindow.h"
#include "HostObjects.h"
#include "OutputComparison.h"
#include "PluginInstance.h"
#include "SpeechSignal.h"

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <functional>
#include <mutex>
#include <thread>

using namespace Steinberg;

namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 480;
constexpr int frames = 48000;

// The longest the host serves the plug-in between two audio callbacks: under 100 ms, so that the
// plug-in's watchdog (four 25 ms ticks without audio reset its graph) never counts to four.
constexpr int longestServeMs = 40;

/** The host's audio thread: runs one job at a time for the thread that hands it over, which
    waits meanwhile, so that the plug-in's message thread (the host's) is idle while audio runs. */
class AudioThread
{
public:
    AudioThread()
        : thread ([this]
                  { loop(); })
    {
    }

    ~AudioThread()
    {
        {
            const std::lock_guard<std::mutex> lock (mutex);
            quit = true;
        }
        wake.notify_all();
        thread.join();
    }

    void run (std::function<void()> job)
    {
        std::unique_lock<std::mutex> lock (mutex);
        pending = std::move (job);
        wake.notify_all();
        wake.wait (lock, [this]
                   { return ! pending; });
    }

private:
    void loop()
    {
        std::unique_lock<std::mutex> lock (mutex);
        for (;;)
        {
            wake.wait (lock, [this]
                       { return quit || pending; });
            if (quit)
                return;
            pending();
            pending = nullptr;
            wake.notify_all();
        }
    }

    std::mutex mutex;
    std::condition_variable wake;
    std::function<void()> pending;
    bool quit = false;
    std::thread thread;
};

using Changes = std::vector<std::pair<Vst::ParamID, double>>;

/** Every parameter the host may automate (no bypass, program or read-only one) at one value. */
Changes everyParameterAt (Vst::IEditController& controller, double value)
{
    Changes changes;
    for (int32 i = 0; i < controller.getParameterCount(); ++i)
    {
        Vst::ParameterInfo info {};
        if (controller.getParameterInfo (i, info) != kResultOk)
            continue;
        const auto flags = info.flags;
        if ((flags & (Vst::ParameterInfo::kIsBypass | Vst::ParameterInfo::kIsReadOnly | Vst::ParameterInfo::kIsProgramChange)) == 0 && (flags & Vst::ParameterInfo::kCanAutomate) != 0)
            changes.emplace_back (info.id, value);
    }
    return changes;
}

struct Render
{
    bool ok = false;
    std::vector<float> output; // channel-major
    std::vector<char> state;   // saved after the last block
};

/** One instance, its editor open, restored from a state when one is given, prepared and run block
    by block on the audio thread. A busy message thread serves the plug-in before the first block
    and after some blocks; a quiet one never does. An offline render may follow a stretch of
    real-time processing without audio (idleMs), with the message thread served meanwhile. */
Render render (IPluginFactory& factory, const TUID classId, HostApplication& host, AudioThread& audio,
               const std::vector<float>& input, const Changes& changes, const std::vector<char>* state, bool busy,
               bool offline = false, int idleMs = 0)
{
    Render result;
    PluginInstance plugin (factory, classId, host);
    if (! plugin.isValid() || (state != nullptr && ! plugin.restoreState (*state)))
        return result;

    EditorWindow editor;
    if (! editor.open (*plugin.getController()))
        return result;
    if (idleMs > 0)
    {
        if (! plugin.prepare (rate, blockSize))
            return result;
        editor.serve (std::chrono::milliseconds (idleMs));
    }
    if (! plugin.prepare (rate, blockSize, offline))
        return result;

    // Between two audio callbacks at most one stretch of serving, of 10 to 40 ms.
    const auto serveAfter = [busy] (int block)
    { return busy && (block < 4 || block % 8 == 0); };
    if (busy)
        editor.serve (std::chrono::milliseconds (longestServeMs));

    result.output.assign ((size_t) frames * 2, 0.0f);
    bool processed = true;
    for (int start = 0, block = 0; start < frames; start += blockSize, ++block)
    {
        const int n = std::min (blockSize, frames - start);
        std::vector<float> in ((size_t) n * 2), out;
        for (int ch = 0; ch < 2; ++ch)
            std::copy_n (input.begin() + (ptrdiff_t) ch * frames + start, n, in.begin() + (ptrdiff_t) ch * n);

        audio.run ([&]
                   { processed = processed && plugin.process (in, out, n, n, start == 0 ? changes : Changes {}); });
        if (! processed)
            return result;

        for (int ch = 0; ch < 2; ++ch)
            std::copy_n (out.begin() + (ptrdiff_t) ch * n, n, result.output.begin() + (ptrdiff_t) ch * frames + start);

        if (serveAfter (block))
            editor.serve (std::chrono::milliseconds (10 * (1 + block % 4)));
    }

    result.ok = plugin.saveState (result.state);
    return result;
}

std::string describe (const OutputComparison& c)
{
    if (c.first < 0)
        return {};
    char text[160];
    std::snprintf (text, sizeof text, "differs from frame %d (channel %d), by up to %.3g at frame %d", c.first % frames,
                   c.first / frames, c.maxDifference, c.at % frames);
    return text;
}
} // namespace

int runRepeatCheck (IPluginFactory& factory, const TUID classId, double value)
{
    CheckList checks;
    HostApplication host;
    AudioThread audio;

    // From here on the plug-in's messages and timers run only while the host serves them.
    PluginInstance keeper (factory, classId, host);
    EditorWindow keeperEditor;
    if (! checks.check (keeper.isValid() && keeperEditor.open (*keeper.getController()), "an editor holds the plug-in's message loop",
                        keeper.isValid() ? keeperEditor.getError() : keeper.getError()))
    {
        checks.printSummary();
        return 1;
    }

    const auto input = SpeechSignal::generate (rate, frames);
    const auto changes = everyParameterAt (*keeper.getController(), value);
    checks.check (! changes.empty(), "parameters to set", std::to_string (changes.size()));

    const auto quiet = render (factory, classId, host, audio, input, changes, nullptr, false);
    const auto busy = render (factory, classId, host, audio, input, changes, nullptr, true);
    if (checks.check (quiet.ok && busy.ok, "fresh instances render"))
    {
        const auto c = OutputComparison::of (quiet.output, busy.output);
        checks.check (c.first < 0, "a fresh instance renders the same whatever the message thread does", describe (c));
    }

    if (quiet.ok)
    {
        // The same automation again: the state holds what the plug-in's rules made of it.
        const auto restoredQuiet = render (factory, classId, host, audio, input, changes, &quiet.state, false);
        const auto restoredBusy = render (factory, classId, host, audio, input, changes, &quiet.state, true);
        if (checks.check (restoredQuiet.ok && restoredBusy.ok, "restored instances render"))
        {
            const auto c = OutputComparison::of (restoredQuiet.output, restoredBusy.output);
            checks.check (c.first < 0, "a restored instance renders the same whatever the message thread does", describe (c));
        }
    }

    // Offline, the watchdog never fires: an instance left idle in real-time mode long enough for it
    // to count four ticks, then switched to offline before the next tick, renders as one rendered
    // offline at once.
    const auto offlineAtOnce = render (factory, classId, host, audio, input, changes, nullptr, false, true);
    const auto offlineAfterIdle = render (factory, classId, host, audio, input, changes, nullptr, false, true, 200);
    if (checks.check (offlineAtOnce.ok && offlineAfterIdle.ok, "offline renders"))
    {
        const auto c = OutputComparison::of (offlineAtOnce.output, offlineAfterIdle.output);
        checks.check (c.first < 0, "an offline render after a real-time idle renders the same", describe (c));
    }

    checks.printSummary();
    return checks.allPassed() ? 0 : 1;
}
