// Session restores under load, through a host of our own built on the VST3 interfaces alone: no
// JUCE on the host's side, so what the host is left showing is down to the plug-in.
//
// The host keeps its own record of every parameter, as a host's automation lanes and generic
// editor show them, and keeps to the protocol: an edit the plug-in announces (performEdit) is
// recorded and handed to the processor with the next block; values the processor reports from a
// block are recorded and handed to the edit controller on the UI thread; a restore gives the
// state to the component, then to the controller, and re-reads every value when the controller
// asks (restartComponent). A session the component takes replaces the host's edits not handed
// over yet, and the blocks and controller updates that carry the host's edits never overlap a
// restore: a host that delivered an edit from before a restore after it would set an old value
// back itself (JUCE's VST3 hosting does, which is why this host is not JUCE's).

#include "HostObjects.h"
#include "PlugFrame.h"
#include "PluginInstance.h"
#include "SdkHostBundles.h"

#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

using namespace Steinberg;

namespace
{
using Clock = std::chrono::steady_clock;

//==============================================================================
// The plug-in's chunk: "VC2!", the XML text's length, the text, a zero byte; then the wrapper's
// private trailer.
struct Chunk
{
    std::string xml;
    std::vector<char> trailer;

    static bool split (const std::vector<char>& state, Chunk& chunk)
    {
        if (state.size() < 9 || std::memcmp (state.data(), "VC2!", 4) != 0)
            return false;
        std::uint32_t length = 0;
        std::memcpy (&length, state.data() + 4, 4);
        if (8 + (size_t) length + 1 > state.size())
            return false;
        chunk.xml.assign (state.data() + 8, length);
        chunk.trailer.assign (state.begin() + 9 + (ptrdiff_t) length, state.end());
        return true;
    }

    std::vector<char> join() const
    {
        std::vector<char> state (8 + xml.size() + 1, '\0');
        std::memcpy (state.data(), "VC2!", 4);
        const auto length = (std::uint32_t) xml.size();
        std::memcpy (state.data() + 4, &length, 4);
        std::memcpy (state.data() + 8, xml.data(), xml.size());
        state.insert (state.end(), trailer.begin(), trailer.end());
        return state;
    }

    /** Sets the "value" of the "PARAM" with that id; false when there is none. */
    bool setValue (const std::string& id, const std::string& value)
    {
        const auto at = xml.find ("id=\"" + id + "\"");
        if (at == std::string::npos)
            return false;
        const auto begin = xml.rfind ("<PARAM", at);
        const auto end = xml.find ("/>", at);
        const auto valueAt = xml.find ("value=\"", begin);
        if (begin == std::string::npos || end == std::string::npos || valueAt == std::string::npos || valueAt > end)
            return false;
        const auto valueEnd = xml.find ('"', valueAt + 7);
        xml.replace (valueAt + 7, valueEnd - (valueAt + 7), value);
        return true;
    }

    std::vector<std::string> ids() const
    {
        std::vector<std::string> list;
        for (auto at = xml.find ("<PARAM"); at != std::string::npos; at = xml.find ("<PARAM", at + 1))
        {
            const auto idAt = xml.find ("id=\"", at) + 4;
            list.push_back (xml.substr (idAt, xml.find ('"', idAt) - idAt));
        }
        return list;
    }
};

//==============================================================================
/** One entry of the host's log of what happened, for the report of a stale value. */
struct Event
{
    double ms;
    const char* thread;
    const char* what;
    Vst::ParamID id;
    double value;
};

thread_local const char* threadName = "?";

/** A lock its waiters get in the order they asked for it: threads that take it over and over
    (the audio and UI threads) cannot keep another one (the restores) out. */
class FairGate
{
public:
    void lock()
    {
        std::unique_lock<std::mutex> guard (mutex);
        const auto ticket = next++;
        turn.wait (guard, [&]
                   { return serving == ticket; });
    }

    void unlock()
    {
        {
            const std::lock_guard<std::mutex> guard (mutex);
            ++serving;
        }
        turn.notify_all();
    }

private:
    std::mutex mutex;
    std::condition_variable turn;
    std::uint64_t next = 0, serving = 0;
};

/** The host: its record of the values it shows, the edits it owes the processor and the
    controller, and the log. */
class SessionHost : public HostApplication
{
public:
    SessionHost() { events.reserve (400000); }

    void attach (Vst::IEditController& controllerToUse)
    {
        controller = &controllerToUse;
        const std::lock_guard<std::mutex> guard (lock);
        for (int32 i = 0; i < controller->getParameterCount(); ++i)
        {
            Vst::ParameterInfo info {};
            controller->getParameterInfo (i, info);
            shown[info.id] = controller->getParamNormalized (info.id);
        }
    }

    tresult PLUGIN_API beginEdit (Vst::ParamID id) override
    {
        note ("beginEdit", id, 0.0);
        return kResultOk;
    }

    tresult PLUGIN_API performEdit (Vst::ParamID id, Vst::ParamValue value) override
    {
        const std::lock_guard<std::mutex> guard (lock);
        shown[id] = value;
        forProcessor[id] = value;
        forController.erase (id); // the controller made this edit: it has the value
        log ("performEdit", id, value);
        return kResultOk;
    }

    tresult PLUGIN_API endEdit (Vst::ParamID id) override
    {
        note ("endEdit", id, 0.0);
        return kResultOk;
    }

    tresult PLUGIN_API restartComponent (int32 flags) override
    {
        note ("restartComponent", 0, (double) flags);
        if ((flags & Vst::kParamValuesChanged) == 0)
            return kResultOk;

        // An edit of the host's own that waits for the processor was made after the restore began:
        // it is the newer value and stays.
        const std::lock_guard<std::mutex> guard (lock);
        for (auto& [id, value] : shown)
            if (forProcessor.count (id) == 0)
            {
                value = controller->getParamNormalized (id);
                log ("re-read", id, value);
            }
        return kResultOk;
    }

    /** A knob moved by the host (automation, its own controls). */
    void edit (Vst::ParamID id, double value)
    {
        const std::lock_guard<std::mutex> guard (lock);
        shown[id] = value;
        forProcessor[id] = value;
        forController[id] = value;
        log ("host edit", id, value);
    }

    void note (const char* what, Vst::ParamID id, double value)
    {
        const std::lock_guard<std::mutex> guard (lock);
        log (what, id, value);
    }

    /** Called with the lock held. */
    void log (const char* what, Vst::ParamID id, double value)
    {
        if (events.size() < events.capacity())
            events.push_back ({ std::chrono::duration<double, std::milli> (Clock::now() - start).count(), threadName, what, id, value });
    }

    Vst::IEditController* controller = nullptr;
    std::mutex lock;
    std::map<Vst::ParamID, double> shown, forProcessor, forController;
    std::vector<Event> events;
    Clock::time_point start = Clock::now();

    // Held by a restore, and by whatever hands the plug-in edits the host made: a block carrying
    // them, the controller updates on the UI thread.
    FairGate restoreGate;
};

//==============================================================================
/** The editor in a window of its own, opened and closed on the UI thread. */
class EditorWindow
{
public:
    explicit EditorWindow (Display* displayToUse)
        : display (displayToUse)
    {
    }

    ~EditorWindow() { close(); }

    bool isOpen() const { return view != nullptr; }

    void open (Vst::IEditController& controller, PlugFrame& frame)
    {
        view = controller.createView (Vst::ViewType::kEditor);
        if (view == nullptr)
            return;
        ViewRect rect;
        view->getSize (&rect);
        const int screen = DefaultScreen (display);
        window = XCreateSimpleWindow (display, RootWindow (display, screen), 0, 0, (unsigned) std::max (1, rect.getWidth()),
                                      (unsigned) std::max (1, rect.getHeight()), 0, BlackPixel (display, screen), BlackPixel (display, screen));
        XMapWindow (display, window);
        XSync (display, False);
        view->setFrame (&frame);
        view->attached ((void*) (uintptr_t) window, kPlatformTypeX11EmbedWindowID);
    }

    void close()
    {
        if (view == nullptr)
            return;
        view->removed();
        view->setFrame (nullptr);
        view->release();
        view = nullptr;
        XDestroyWindow (display, window);
        XSync (display, False);
    }

private:
    Display* display;
    IPlugView* view = nullptr;
    ::Window window = 0;
};

int ignoreXError (Display*, XErrorEvent*)
{
    return 0;
}

//==============================================================================
struct Parameter
{
    Vst::ParameterInfo info;
    std::string title;
};

std::vector<Parameter> listParameters (Vst::IEditController& controller)
{
    std::vector<Parameter> list;
    for (int32 i = 0; i < controller.getParameterCount(); ++i)
    {
        Parameter p {};
        if (controller.getParameterInfo (i, p.info) == kResultOk)
        {
            p.title = toUtf8 (p.info.title);
            list.push_back (p);
        }
    }
    return list;
}

/** A value as a host sends it: on a step of a stepped parameter. */
double onStep (const Parameter& p, double value)
{
    return p.info.stepCount > 0 ? std::round (value * p.info.stepCount) / p.info.stepCount : value;
}

/** Whether two values of a parameter mean the same to the plug-in (a stepped one takes the
    nearest step). */
bool same (const Parameter& p, double a, double b)
{
    if (p.info.stepCount > 0)
        return std::lround (a * p.info.stepCount) == std::lround (b * p.info.stepCount);
    return std::abs (a - b) <= 1.0e-4;
}

bool restoreQuietly (PluginInstance& plugin, const std::vector<char>& state)
{
    MemoryStream forComponent (state), forController (state);
    if (plugin.getComponent()->setState (&forComponent) != kResultOk)
        return false;
    plugin.getController()->setComponentState (&forController);
    return true;
}

/** Every value a state holds, as a host sees them: read back from a quiet instance that restores it. */
std::map<Vst::ParamID, double> valuesOf (PluginInstance& reference, const std::vector<Parameter>& parameters, const std::vector<char>& state)
{
    std::map<Vst::ParamID, double> values;
    if (! restoreQuietly (reference, state))
        return values;
    for (const auto& p : parameters)
        values[p.info.id] = reference.getController()->getParamNormalized (p.info.id);
    return values;
}

/** Sessions of random values (the product's rules keep them consistent), taken from the quiet
    instance, and damaged or unusual chunks made from them. */
std::vector<std::vector<char>> makeSessions (PluginInstance& reference, const std::vector<Parameter>& parameters,
                                             const SdkHostBundle& bundle, std::mt19937& random)
{
    std::vector<std::vector<char>> sessions;
    std::uniform_real_distribution<double> unit (0.0, 1.0);
    std::vector<float> silence (128, 0.0f), out[2] = { std::vector<float> (128), std::vector<float> (128) };
    float* inputs[2] = { silence.data(), silence.data() };
    float* outputs[2] = { out[0].data(), out[1].data() };

    for (int i = 0; i < 6; ++i)
    {
        ParameterChanges changes;
        for (const auto& p : parameters)
        {
            if ((p.info.flags & Vst::ParameterInfo::kIsBypass) != 0)
                continue;
            int32 index = 0;
            if (auto* queue = changes.addParameterData (p.info.id, index))
                queue->addPoint (0, onStep (p, unit (random)), index);
        }
        reference.processBlock (inputs, outputs, 128, &changes, nullptr, true);
        std::vector<char> state;
        reference.saveState (state);
        sessions.push_back (state);
    }

    Chunk chunk;
    if (! Chunk::split (sessions.front(), chunk))
        return sessions;

    auto ruleBreaking = chunk;
    for (const auto& [id, value] : bundle.ruleBreaking)
        ruleBreaking.setValue (id, std::to_string (value));
    sessions.push_back (ruleBreaking.join());

    auto notNumbers = chunk;
    const char* const hostileValues[] = { "nan", "inf", "-1e300", "1e300", "", "0x10", "1e5000" };
    int k = 0;
    for (const auto& id : chunk.ids())
        notNumbers.setValue (id, hostileValues[k++ % 7]);
    sessions.push_back (notNumbers.join());

    auto otherRoot = chunk;
    if (const auto at = otherRoot.xml.find ("<Qelo"); at != std::string::npos)
        otherRoot.xml.replace (at, 5, "<Other");
    sessions.push_back (otherRoot.join());

    const auto valid = sessions[1];
    sessions.push_back (std::vector<char> (valid.begin(), valid.begin() + (ptrdiff_t) valid.size() / 2)); // cut short
    auto badMagic = valid;
    badMagic[0] = 'X';
    sessions.push_back (badMagic);
    auto longer = valid;
    longer[7] = 0x7f; // the text claims 2 GB
    sessions.push_back (longer);
    auto trailer = valid;
    trailer[trailer.size() - 16] ^= 0x40; // the private data's size field
    sessions.push_back (trailer);
    std::vector<char> noise (700);
    for (auto& c : noise)
        c = (char) (random() & 0xff);
    sessions.push_back (noise);
    sessions.push_back ({});
    return sessions;
}

/** Runs each body over and over on a thread of its own until stopped. */
class Workers
{
public:
    void add (const char* name, std::function<void()> body)
    {
        threads.emplace_back ([this, name, body]
                              {
                                  threadName = name;
                                  while (! stopping.load())
                                      body(); });
    }

    void stop()
    {
        stopping = true;
        for (auto& t : threads)
            t.join();
        threads.clear();
        stopping = false;
    }

    ~Workers() { stop(); }

private:
    std::atomic<bool> stopping { false };
    std::vector<std::thread> threads;
};

//==============================================================================
/** One round of the stress on a fresh instance: audio, two threads moving knobs, one restoring
    sessions and damaged chunks (and saving now and then, as a host's autosave does), the editor
    opening and closing on the UI thread (the calling one). The restores stop first and the knobs
    go on for a moment, so that the plug-in's rules still move parameters after the last restore;
    then, with the audio going on, the host reads the state until it shows what the state holds. */
class StressRound
{
public:
    StressRound (IPluginFactory& factory, const PClassInfo& classInfo, const SdkHostBundle& bundle, Display* displayToUse, int roundNumber)
        : plugin (factory, classInfo.cid, host)
        , reference (factory, classInfo.cid, referenceHost)
        , editor (displayToUse)
        , display (displayToUse)
        , round (roundNumber)
    {
        if (! plugin.isValid() || ! reference.isValid())
            return;

        parameters = listParameters (*plugin.getController());
        for (const auto& p : parameters)
            if ((p.info.flags & (Vst::ParameterInfo::kIsBypass | Vst::ParameterInfo::kIsReadOnly)) == 0 && (p.info.flags & Vst::ParameterInfo::kCanAutomate) != 0)
                knobs.push_back (&p);

        referenceHost.attach (*reference.getController());
        reference.prepare (48000.0, 128);
        std::mt19937 random ((unsigned) round + 1);
        sessions = makeSessions (reference, parameters, bundle, random);

        host.attach (*plugin.getController());
        plugin.prepare (48000.0, 128);
    }

    bool isValid() const { return plugin.isValid() && reference.isValid(); }

    /** What the host shows that the plug-in's saved state does not hold, with the host's log of
        those parameters; empty when they agree. */
    std::string run()
    {
        threadName = "ui";
        Workers workers, restorer;
        workers.add ("audio", [this]
                     { processBlock(); });
        workers.add ("knobs 1", [this, r = std::mt19937 (11u + (unsigned) round)]() mutable
                     { moveKnob (r); });
        workers.add ("knobs 2", [this, r = std::mt19937 (23u + (unsigned) round)]() mutable
                     { moveKnob (r); });
        restorer.add ("restores", [this]
                      {
                          restore (sessions[(size_t) restores.load() % sessions.size()]);
                          std::this_thread::sleep_for (std::chrono::milliseconds (3));
                          std::vector<char> saved;
                          plugin.saveState (saved); });
        // For a while and for enough restores: a loaded machine takes longer.
        const auto started = Clock::now();
        while ((Clock::now() < started + std::chrono::milliseconds (1500) || restores.load() < minimumRestores) && Clock::now() < started + std::chrono::seconds (60))
            serveUi (Clock::now() + std::chrono::milliseconds (50));

        // After the last restore the knobs go on a little, and the rules move others.
        restorer.stop();
        serveUi (Clock::now() + std::chrono::milliseconds (100));
        workers.stop();
        editor.close();

        // Whatever the plug-in still has to tell comes within a few ticks of its timers; a stale
        // value stays stale. Compared until they agree, for as long as a loaded machine needs.
        workers.add ("audio", [this]
                     { processBlock(); });
        std::map<Vst::ParamID, double> held;
        std::string differences;
        const auto giveUpAt = Clock::now() + std::chrono::seconds (20);
        do
        {
            serveUi (Clock::now() + std::chrono::milliseconds (50));
            std::vector<char> state;
            plugin.saveState (state);
            held = valuesOf (reference, parameters, state);
            differences = compare (held, false);
        } while (! differences.empty() && Clock::now() < giveUpAt);
        workers.stop();
        plugin.stop();

        return differences.empty() ? differences : differences + "\n" + compare (held, true);
    }

    std::atomic<int> restores { 0 };
    static constexpr int minimumRestores = 20;

private:
    // Audio thread: one block with the host's edits, then what the processor reports.
    void processBlock()
    {
        std::vector<float> in (128), out[2] = { std::vector<float> (128), std::vector<float> (128) };
        for (auto& s : in)
            s = 0.2f * ((float) noise() / (float) noise.max() * 2.0f - 1.0f);
        float* inputs[2] = { in.data(), in.data() };
        float* outputs[2] = { out[0].data(), out[1].data() };
        ParameterChanges changes, changesOut;

        std::unique_lock<FairGate> gate (host.restoreGate, std::defer_lock);
        {
            std::unique_lock<std::mutex> guard (host.lock);
            if (! host.forProcessor.empty())
            {
                guard.unlock();
                gate.lock();
                guard.lock();
            }
            for (const auto& [id, value] : host.forProcessor)
            {
                int32 index = 0;
                if (auto* queue = changes.addParameterData (id, index))
                    queue->addPoint (0, value, index);
                host.log ("to processor", id, value);
            }
            host.forProcessor.clear();
        }

        // JUCE's edit controller hands values to its processor itself only while the transport stands.
        plugin.processBlock (inputs, outputs, 128, &changes, &changesOut, round % 2 == 0);

        {
            const std::lock_guard<std::mutex> guard (host.lock);
            for (const auto& queue : changesOut.queues)
                if (! queue.points.empty())
                {
                    host.shown[queue.id] = queue.points.back().second;
                    host.forController[queue.id] = queue.points.back().second;
                    host.log ("from processor", queue.id, queue.points.back().second);
                }
        }
        if (gate.owns_lock())
            gate.unlock();
        std::this_thread::sleep_for (std::chrono::microseconds (500));
    }

    void moveKnob (std::mt19937& random)
    {
        const auto& p = *knobs[random() % knobs.size()];
        host.edit (p.info.id, onStep (p, std::uniform_real_distribution<double> (0.0, 1.0) (random)));
        std::this_thread::sleep_for (std::chrono::microseconds (random() % 2000));
    }

    void restore (const std::vector<char>& session)
    {
        const std::lock_guard<FairGate> gate (host.restoreGate);
        host.note ("restore", 0, (double) session.size());
        ++restores;
        MemoryStream forComponent (session), forController (session);
        if (plugin.getComponent()->setState (&forComponent) != kResultOk)
        {
            host.note ("restore refused", 0, 0.0);
            return;
        }

        // The session replaces the edits the host had not handed over yet.
        {
            const std::lock_guard<std::mutex> guard (host.lock);
            host.forProcessor.clear();
            host.forController.clear();
        }
        plugin.getController()->setComponentState (&forController);
        host.note ("restore done", 0, 0.0);
    }

    // UI thread: the plug-in's run loop, the controller updates, the editor every 40 ms.
    void serveUi (Clock::time_point until)
    {
        do
        {
            runLoop.run (Clock::now(), 1);
            while (XPending (display) > 0)
            {
                XEvent event;
                XNextEvent (display, &event);
            }

            {
                const std::lock_guard<FairGate> gate (host.restoreGate);
                std::map<Vst::ParamID, double> updates;
                {
                    const std::lock_guard<std::mutex> guard (host.lock);
                    updates.swap (host.forController);
                    for (const auto& [id, value] : updates)
                        host.log ("to controller", id, value);
                }
                for (const auto& [id, value] : updates)
                    plugin.getController()->setParamNormalized (id, value);
            }

            if (Clock::now() >= nextEditorToggle)
            {
                host.note (editor.isOpen() ? "editor closes" : "editor opens", 0, 0.0);
                if (editor.isOpen())
                    editor.close();
                else
                    editor.open (*plugin.getController(), frame);
                nextEditorToggle = Clock::now() + std::chrono::milliseconds (40);
            }
        } while (Clock::now() < until);
    }

    /** The parameters whose value the host shows differs from the one held; with the host's
        last events of each when asked. */
    std::string compare (std::map<Vst::ParamID, double>& held, bool withEvents)
    {
        std::string text;
        const std::lock_guard<std::mutex> guard (host.lock);
        for (const auto& p : parameters)
        {
            const double shown = host.shown[p.info.id], inPlugIn = held[p.info.id];
            if (same (p, shown, inPlugIn))
                continue;
            if (! withEvents)
            {
                text += "'" + p.title + "': host " + std::to_string (shown) + ", plug-in " + std::to_string (inPlugIn) + "; ";
                continue;
            }

            std::vector<const Event*> trail;
            for (const auto& e : host.events)
                if (e.id == p.info.id || std::strncmp (e.what, "restore", 7) == 0)
                    trail.push_back (&e);
            text += "  " + p.title + ", the host's last events:\n";
            for (size_t i = trail.size() > 30 ? trail.size() - 30 : 0; i < trail.size(); ++i)
            {
                char line[160];
                std::snprintf (line, sizeof line, "    %9.3f ms  %-9s %-16s %.6f\n", trail[i]->ms, trail[i]->thread, trail[i]->what, trail[i]->value);
                text += line;
            }
        }
        return text;
    }

    SessionHost host, referenceHost;
    PluginInstance plugin, reference;
    std::vector<Parameter> parameters;
    std::vector<const Parameter*> knobs;
    std::vector<std::vector<char>> sessions;
    RunLoop runLoop;
    PlugFrame frame { runLoop };
    EditorWindow editor;
    Display* display;
    const int round;
    Clock::time_point nextEditorToggle = Clock::now();
    std::minstd_rand noise { 7 };
};
} // namespace

TEST (SdkHostSessionState, AfterTheLastRestoreTheHostShowsWhatThePlugInHolds)
{
    XInitThreads();
    XSetErrorHandler (ignoreXError);
    Display* display = XOpenDisplay (nullptr);
    ASSERT_NE (display, nullptr) << "no X display";

    for (const auto& bundle : sdkHostBundles())
    {
        SCOPED_TRACE (bundle.name);
        Vst3Module module;
        PClassInfo classInfo;
        ASSERT_TRUE (loadEffect (bundle, module, classInfo));

        for (int round = 0; round < 4; ++round)
        {
            SCOPED_TRACE (round);
            StressRound stress (*module.getFactory(), classInfo, bundle, display, round);
            ASSERT_TRUE (stress.isValid());
            const auto stale = stress.run();
            EXPECT_GE (stress.restores.load(), StressRound::minimumRestores);
            EXPECT_TRUE (stale.empty()) << stale << "after " << stress.restores.load() << " restores";
        }
    }
    XCloseDisplay (display);
}
