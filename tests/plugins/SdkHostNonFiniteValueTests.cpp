// A host's parameter value that is not a number (a damaged session is enough to send one), sent
// through a host of our own on the VST3 interfaces alone, to every parameter of both plug-ins
// and by every way a host sends a value. The instance that gets them must go on exactly like a
// twin that never did: the same audio, the same values in its edit controller, the same saved
// state; and the host must hear the value the plug-in kept.

#include "HostObjects.h"
#include "PluginInstance.h"
#include "SdkHostBundles.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <limits>
#include <mutex>
#include <random>
#include <string>
#include <vector>

using namespace Steinberg;

namespace
{
/** A host that keeps every edit the plug-in tells it, whichever thread tells it. */
class RecordingHost : public HostApplication
{
public:
    tresult PLUGIN_API performEdit (Vst::ParamID id, Vst::ParamValue value) override
    {
        {
            const std::lock_guard<std::mutex> guard (lock);
            edits.emplace_back (id, value);
        }
        told.notify_all();
        return kResultOk;
    }

    size_t numEdits()
    {
        const std::lock_guard<std::mutex> guard (lock);
        return edits.size();
    }

    /** Whether, after the first `from` edits, the plug-in told this value of the parameter; waits
        for it as long as a loaded machine may need. */
    bool waitForEdit (size_t from, Vst::ParamID id, double value)
    {
        std::unique_lock<std::mutex> guard (lock);
        return told.wait_for (guard, std::chrono::seconds (20), [&]
                              {
                                  for (size_t i = from; i < edits.size(); ++i)
                                      if (edits[i].first == id && edits[i].second == value)
                                          return true;
                                  return false; });
    }

private:
    std::mutex lock;
    std::condition_variable told;
    std::vector<std::pair<Vst::ParamID, double>> edits;
};

constexpr double notANumber = std::numeric_limits<double>::quiet_NaN();
constexpr double infinity = std::numeric_limits<double>::infinity();
constexpr int blockSize = 256;

/** How the host sends the value. */
struct Way
{
    const char* description;
    bool throughController; // the edit controller's setParamNormalized, else a block's changes
    bool playing;
    bool withAudio; // the changes come with a block of audio, else with a flush
    double value;   // what the edit controller is given
    // The points of the block's changes, an offset and a value (held: the value the parameter
    // holds); the twin gets those that are numbers.
    std::vector<std::pair<int32, double>> points;
};

constexpr double held = -1.0;

class Twins
{
public:
    Twins (IPluginFactory& factory, const TUID classId)
        : a (factory, classId, hostA)
        , b (factory, classId, hostB)
        , reference (factory, classId, hostReference)
    {
        if (! (a.isValid() && b.isValid() && reference.isValid()))
            return;
        // Offline: in real time each instance's watchdog, counting on the plug-in's own message
        // thread, resets it after 100 ms without a block, and a wait of the host's (for a value
        // it must be told) could reset one twin and not the other.
        valid = a.prepare (48000.0, blockSize, true) && b.prepare (48000.0, blockSize, true);
        for (auto& s : in)
            s = 0.2f * ((float) noise() / (float) noise.max() * 2.0f - 1.0f);
    }

    bool isValid() const { return valid; }

    /** One block of the same audio through both; the changes go to one instance each. False, with
        the reason, when the outputs differ or are not all finite. */
    testing::AssertionResult process (bool playing, ParameterChanges* changesA = nullptr, ParameterChanges* changesB = nullptr,
                                      ParameterChanges* changesOutA = nullptr)
    {
        std::vector<float> outA[2] = { std::vector<float> (blockSize), std::vector<float> (blockSize) };
        std::vector<float> outB[2] = { std::vector<float> (blockSize), std::vector<float> (blockSize) };
        float* inputs[2] = { in.data(), in.data() };
        float* outputsA[2] = { outA[0].data(), outA[1].data() };
        float* outputsB[2] = { outB[0].data(), outB[1].data() };
        if (! a.processBlock (inputs, outputsA, blockSize, changesA, changesOutA, playing) || ! b.processBlock (inputs, outputsB, blockSize, changesB, nullptr, playing))
            return testing::AssertionFailure() << "a block was refused";

        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < blockSize; ++i)
            {
                if (! std::isfinite (outA[ch][(size_t) i]))
                    return testing::AssertionFailure() << "sample " << i << " of channel " << ch << " is " << outA[ch][(size_t) i];
                if (outA[ch][(size_t) i] != outB[ch][(size_t) i])
                    return testing::AssertionFailure() << "sample " << i << " of channel " << ch << " is " << outA[ch][(size_t) i]
                                                       << ", the twin's " << outB[ch][(size_t) i];
            }
        return testing::AssertionSuccess();
    }

    /** Every value the edit controllers report, and the saved states, alike. */
    testing::AssertionResult agree()
    {
        for (int32 i = 0; i < a.getController()->getParameterCount(); ++i)
        {
            Vst::ParameterInfo info {};
            a.getController()->getParameterInfo (i, info);
            const auto valueA = a.getController()->getParamNormalized (info.id);
            const auto valueB = b.getController()->getParamNormalized (info.id);
            if (! (valueA == valueB))
                return testing::AssertionFailure() << "the edit controller reports " << valueA << " for '" << toUtf8 (info.title)
                                                   << "', the twin's " << valueB;
        }

        std::vector<char> stateA, stateB;
        if (! a.saveState (stateA) || ! b.saveState (stateB))
            return testing::AssertionFailure() << "no state";
        if (stateA != stateB)
            return testing::AssertionFailure() << "the saved state differs from the twin's:\n"
                                               << std::string (stateA.begin(), stateA.end()) << "\n"
                                               << std::string (stateB.begin(), stateB.end());
        return testing::AssertionSuccess();
    }

    /** The value the instance's processor holds for a parameter, as its saved state gives it to
        another instance. */
    double heldValue (Vst::ParamID id)
    {
        std::vector<char> state;
        if (! a.saveState (state) || ! reference.restoreState (state))
            return notANumber;
        return reference.getController()->getParamNormalized (id);
    }

    RecordingHost hostA, hostB, hostReference;
    PluginInstance a, b, reference;

private:
    bool valid = false;
    std::vector<float> in = std::vector<float> (blockSize);
    std::minstd_rand noise { 3 };
};
} // namespace

TEST (SdkHostNonFiniteValues, LeaveEveryParameterAsItWasAndTheHostHearsTheKeptValue)
{
    // Numbers sent along are the values the parameters hold: nothing may move, so that no rule
    // between parameters moves another one while the twins are compared.
    const std::vector<Way> ways {
        { "the edit controller, transport standing", true, false, true, notANumber, {} },
        { "the edit controller, transport playing", true, true, true, notANumber, {} },
        { "the edit controller, infinity", true, false, true, infinity, {} },
        { "a block's only point", false, true, true, 0.0, { { 0, notANumber } } },
        { "a block's last point, after a number", false, true, true, 0.0, { { 0, held }, { 100, notANumber } } },
        { "a block's first point, before a number", false, false, true, 0.0, { { 0, notANumber }, { 100, held } } },
        { "a block's only point, minus infinity", false, true, true, 0.0, { { 0, -infinity } } },
        { "a flush without audio", false, false, false, 0.0, { { 0, notANumber } } },
    };

    for (const auto& bundle : sdkHostBundles())
    {
        SCOPED_TRACE (bundle.name);
        Vst3Module module;
        PClassInfo classInfo;
        ASSERT_TRUE (loadEffect (bundle, module, classInfo));
        Twins twins (*module.getFactory(), classInfo.cid);
        ASSERT_TRUE (twins.isValid());

        auto& controller = *twins.a.getController();
        for (int32 index = 0; index < controller.getParameterCount(); ++index)
        {
            Vst::ParameterInfo info {};
            ASSERT_EQ (controller.getParameterInfo (index, info), kResultOk);
            SCOPED_TRACE (toUtf8 (info.title));

            for (const auto& way : ways)
            {
                SCOPED_TRACE (way.description);
                ASSERT_TRUE (twins.process (way.playing));
                const auto kept = controller.getParamNormalized (info.id);
                const auto editsBefore = twins.hostA.numEdits();

                ParameterChanges changesA, changesB, changesOutA;
                if (way.throughController)
                {
                    controller.setParamNormalized (info.id, way.value);
                }
                else
                {
                    int32 at = 0;
                    auto* queueA = changesA.addParameterData (info.id, at);
                    ParamValueQueue* queueB = nullptr;
                    for (const auto& [offset, value] : way.points)
                    {
                        const auto v = value == held ? twins.heldValue (info.id) : value;
                        queueA->addPoint (offset, v, at);
                        if (std::isfinite (v))
                        {
                            if (queueB == nullptr)
                                queueB = static_cast<ParamValueQueue*> (changesB.addParameterData (info.id, at));
                            queueB->addPoint (offset, v, at);
                        }
                    }
                }

                if (way.withAudio)
                {
                    ASSERT_TRUE (twins.process (way.playing, &changesA, &changesB, &changesOutA));
                }
                else
                {
                    ASSERT_TRUE (twins.a.flushParameters (&changesA, &changesOutA));
                    ASSERT_TRUE (twins.b.flushParameters (&changesB, nullptr));
                }
                for (int block = 0; block < 3; ++block)
                    ASSERT_TRUE (twins.process (way.playing));
                EXPECT_TRUE (twins.agree());

                // The host shows the last value it sent, and has to hear the one the plug-in kept.
                if (way.throughController)
                {
                    EXPECT_EQ (controller.getParamNormalized (info.id), kept);
                    EXPECT_TRUE (twins.hostA.waitForEdit (editsBefore, info.id, kept)) << "the host was not told the kept value " << kept;
                }
                else if (! std::isfinite (way.points.back().second))
                {
                    const auto value = twins.heldValue (info.id);
                    bool told = false;
                    for (const auto& queue : changesOutA.queues)
                        told = told || (queue.id == info.id && ! queue.points.empty() && queue.points.back().second == value);
                    EXPECT_TRUE (told) << "the host was not told the kept value " << value;
                }
            }

            // A text the host asks to be read that reads as no number gives it no value.
            Vst::TChar text[] = { 'n', 'a', 'n', 0 };
            double fromText = 0.5;
            if (controller.getParamValueByString (info.id, text, fromText) == kResultOk)
            {
                EXPECT_TRUE (std::isfinite (fromText)) << "\"nan\" reads as " << fromText;
            }
        }
    }
}
