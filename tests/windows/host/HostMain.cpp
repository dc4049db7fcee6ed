// A small VST3 host of our own, built from the raw VST3 interfaces for Windows (run under Wine)
// and for Linux. It loads a plug-in bundle and checks it as a host would see it; the Linux run
// writes a reference of parameters and output that the Windows run must match.
//
//   qelo_vst3_host check <bundle> --name <class name> --vendor <maker> --category <sub-categories>
//                        [--write-reference <file> | --reference <file>] [--screenshot <png>]
//                        [--status <file>]
//   qelo_vst3_host bench <bundle>
//   qelo_vst3_host load <bundle>
//   qelo_vst3_host repeat <bundle> [--value <normalised value>]
//
// check and repeat print each check and "N passed, N failed"; exit code 0 only when all passed.
// --status also writes the exit code to a file, as the last thing the host does.

#include "CheckList.h"
#include "EditorCapture.h"
#include "HostObjects.h"
#include "OutputComparison.h"
#include "PluginInstance.h"
#include "PngWriter.h"
#include "ReferenceFile.h"
#include "RepeatCheck.h"
#include "SpeechSignal.h"
#include "Vst3Module.h"

#include <pluginterfaces/vst/ivstaudioprocessor.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <set>

using namespace Steinberg;

namespace
{
const double sampleRates[] = { 44100.0, 48000.0, 96000.0 };
const int checkBlockSizes[] = { 1, 64, 480, 4096 };
const int benchBlockSizes[] = { 32, 128, 512 };
const double checkSeconds = 0.5;
const double tolerance = 1.0e-5;

struct Options
{
    std::string mode, bundle, name, vendor, category, writeReference, reference, screenshot, value, status;
};

bool parse (int argc, char** argv, Options& options)
{
    if (argc < 3)
        return false;
    options.mode = argv[1];
    options.bundle = argv[2];
    std::map<std::string, std::string*> values { { "--name", &options.name },
                                                 { "--vendor", &options.vendor },
                                                 { "--category", &options.category },
                                                 { "--write-reference", &options.writeReference },
                                                 { "--reference", &options.reference },
                                                 { "--screenshot", &options.screenshot },
                                                 { "--value", &options.value },
                                                 { "--status", &options.status } };
    for (int i = 3; i < argc; i += 2)
    {
        auto it = values.find (argv[i]);
        if (it == values.end() || i + 1 >= argc)
            return false;
        *it->second = argv[i + 1];
    }
    return options.mode == "bench" || options.mode == "load" || options.mode == "repeat" || (options.mode == "check" && ! options.name.empty());
}

std::string fixed (const char* text, size_t size)
{
    return std::string (text, strnlen (text, size));
}

// Loads the bundle's module and finds its audio effect class; says why on stderr when it cannot.
bool loadEffect (const std::string& bundle, Vst3Module& module, PClassInfo& classInfo)
{
    if (! module.load (bundle))
    {
        std::fprintf (stderr, "error: %s\n", module.getError().c_str());
        return false;
    }
    return module.findAudioEffectClass (classInfo);
}

struct Parameter
{
    Vst::ParameterInfo info;
    ReferenceFile::Parameter texts;
};

std::vector<Parameter> listParameters (Vst::IEditController& controller)
{
    std::vector<Parameter> list;
    for (int32 i = 0; i < controller.getParameterCount(); ++i)
    {
        Parameter p {};
        if (controller.getParameterInfo (i, p.info) != kResultOk)
            continue;
        p.texts.title = toUtf8 (p.info.title);
        p.texts.units = toUtf8 (p.info.units);
        for (double v : { p.info.defaultNormalizedValue, 0.0, 0.25, 0.5, 0.75, 1.0 })
        {
            Vst::String128 text {};
            controller.getParamStringByValue (p.info.id, v, text);
            p.texts.texts.push_back (toUtf8 (text));
        }
        list.push_back (p);
    }
    return list;
}

/** The host's settings for the processing runs: a spread of values over every continuous or
    stepped parameter a user can change; switches keep their defaults. */
std::vector<std::pair<Vst::ParamID, double>> settingsFor (const std::vector<Parameter>& parameters)
{
    std::vector<std::pair<Vst::ParamID, double>> settings;
    int index = 0;
    for (const auto& p : parameters)
    {
        const auto flags = p.info.flags;
        if ((flags & (Vst::ParameterInfo::kIsBypass | Vst::ParameterInfo::kIsReadOnly | Vst::ParameterInfo::kIsProgramChange)) != 0 || (flags & Vst::ParameterInfo::kCanAutomate) == 0 || p.info.stepCount == 1)
            continue;
        const double spread = std::fmod ((index++ + 1) * 0.618033988749895, 1.0);
        settings.emplace_back (p.info.id, 0.15 + 0.7 * spread);
    }
    return settings;
}

std::string number (double value, const char* format = "%.3g")
{
    char text[64];
    std::snprintf (text, sizeof text, format, value);
    return text;
}

int runChecks (const Options& options)
{
    CheckList checks;
    Vst3Module module;
    if (! checks.check (module.load (options.bundle), "module loads", module.getError()))
    {
        std::fprintf (stderr, "error: %s\n", module.getError().c_str());
        checks.printSummary();
        return 1;
    }
    auto& factory = *module.getFactory();

    // Factory and class info.
    PFactoryInfo factoryInfo;
    factory.getFactoryInfo (&factoryInfo);
    checks.check (fixed (factoryInfo.vendor, sizeof factoryInfo.vendor) == options.vendor, "factory vendor",
                  "'" + fixed (factoryInfo.vendor, sizeof factoryInfo.vendor) + "'");

    PClassInfo classInfo;
    if (! checks.check (module.findAudioEffectClass (classInfo), "factory has an audio effect class"))
    {
        checks.printSummary();
        return 1;
    }
    checks.check (fixed (classInfo.name, sizeof classInfo.name) == options.name, "class name",
                  "'" + fixed (classInfo.name, sizeof classInfo.name) + "'");

    IPluginFactory2* factory2 = nullptr;
    if (checks.check (factory.queryInterface (IPluginFactory2::iid, (void**) &factory2) == kResultOk, "factory gives class info 2"))
    {
        for (int32 i = 0; i < factory.countClasses(); ++i)
        {
            PClassInfo2 info2;
            if (factory2->getClassInfo2 (i, &info2) != kResultOk || std::memcmp (info2.cid, classInfo.cid, sizeof (TUID)) != 0)
                continue;
            const auto categories = fixed (info2.subCategories, sizeof info2.subCategories);
            checks.check (categories == options.category, "class category", "'" + categories + "'");
            checks.check (fixed (info2.vendor, sizeof info2.vendor) == options.vendor, "class vendor");
        }
        factory2->release();
    }

    HostApplication host;
    auto instance = std::make_unique<PluginInstance> (factory, classInfo.cid, host);
    if (! checks.check (instance->isValid(), "instance created", instance->getError()))
    {
        checks.printSummary();
        return 1;
    }

    // Parameters and their texts.
    const auto parameters = listParameters (*instance->getController());
    checks.check (! parameters.empty(), "parameters listed", std::to_string (parameters.size()));
    std::set<Vst::ParamID> ids;
    bool titled = true;
    for (const auto& p : parameters)
    {
        ids.insert (p.info.id);
        titled = titled && ! p.texts.title.empty();
        std::printf ("  parameter %u '%s' [%s] default '%s', 0 '%s', 1 '%s'\n", (unsigned) p.info.id, p.texts.title.c_str(),
                     p.texts.units.c_str(), p.texts.texts[0].c_str(), p.texts.texts[1].c_str(), p.texts.texts[5].c_str());
    }
    checks.check (ids.size() == parameters.size() && titled, "parameters have unique ids and titles");

    ReferenceFile reference;
    const bool comparing = ! options.reference.empty();
    if (comparing && ! checks.check (reference.load (options.reference), "reference of the Linux build read", options.reference))
        return checks.printSummary(), 1;

    if (comparing)
    {
        bool same = reference.parameters.size() == parameters.size();
        std::string detail = same ? "" : "count " + std::to_string (parameters.size()) + " vs " + std::to_string (reference.parameters.size());
        for (size_t i = 0; same && i < parameters.size(); ++i)
        {
            const auto& a = parameters[i].texts;
            const auto& b = reference.parameters[i];
            if (a.title != b.title || a.units != b.units || a.texts != b.texts)
            {
                same = false;
                detail = "'" + a.title + "' differs";
                for (size_t t = 0; t < std::min (a.texts.size(), b.texts.size()); ++t)
                    if (a.texts[t] != b.texts[t])
                        detail += ": text '" + a.texts[t] + "' vs '" + b.texts[t] + "'";
            }
        }
        checks.check (same, "parameter titles, units and texts match the Linux build", detail);
    }
    for (const auto& p : parameters)
        reference.parameters.push_back (p.texts);

    const auto settings = settingsFor (parameters);
    instance.reset();

    // Processing at every rate and block size, with the host's settings, offline: in real time the
    // plug-in's watchdog resets it when its message thread counted 100 ms without a block (as
    // between set-up and the first block of a busy machine), and the outputs of the two builds
    // would rest on how each run was scheduled.
    ReferenceFile written;
    written.parameters = reference.parameters;
    for (double rate : sampleRates)
    {
        const int frames = (int) (rate * checkSeconds);
        const auto input = SpeechSignal::generate (rate, frames);
        for (int block : checkBlockSizes)
        {
            const auto name = "process " + number (rate, "%.0f") + " Hz, block " + std::to_string (block);
            PluginInstance plugin (factory, classInfo.cid, host);
            std::vector<float> output;
            if (! checks.check (plugin.isValid() && plugin.prepare (rate, block, true) && plugin.process (input, output, frames, block, settings),
                                name + ": runs", plugin.getError()))
                continue;

            double energy = 0.0;
            bool finite = true;
            for (float s : output)
            {
                finite = finite && std::isfinite (s);
                energy += (double) s * s;
            }
            checks.check (finite && energy > 1.0e-6, name + ": finite, not silent", "energy " + number (energy));

            if (comparing)
            {
                const auto* expected = reference.find (rate, block);
                if (checks.check (expected != nullptr && expected->frames == frames, name + ": Linux output present"))
                {
                    const auto c = OutputComparison::of (output, expected->samples);
                    checks.check (c.maxDifference <= tolerance, name + ": matches the Linux build within 1e-5",
                                  "largest difference " + number (c.maxDifference) + " at channel " + std::to_string (c.at / std::max (1, frames)) + ", sample " + std::to_string (c.at % std::max (1, frames)));
                }
            }
            written.outputs.push_back ({ rate, block, frames, output });
        }
    }

    // State: save, restore into a second instance, save again.
    {
        PluginInstance first (factory, classInfo.cid, host), second (factory, classInfo.cid, host);
        const int frames = 9600;
        std::vector<float> output;
        std::vector<char> saved, savedAgain;
        const bool ran = first.prepare (48000.0, 480) && first.process (SpeechSignal::generate (48000.0, frames), output, frames, 480, settings);
        const bool savedOk = ran && first.saveState (saved) && ! saved.empty();
        checks.check (savedOk, "state saved", std::to_string (saved.size()) + " bytes");
        checks.check (savedOk && second.restoreState (saved), "state restored into a second instance");

        // Both controllers show their processors' values once the first reloads its own state too
        // (a controller otherwise catches up with processor-side changes on the message thread).
        first.restoreState (saved);
        bool same = true, moved = false;
        std::string detail;
        for (const auto& p : parameters)
        {
            const auto a = first.getController()->getParamNormalized (p.info.id);
            const auto b = second.getController()->getParamNormalized (p.info.id);
            moved = moved || std::abs (b - p.info.defaultNormalizedValue) > 1.0e-6;
            if (! (std::abs (a - b) <= 1.0e-6))
            {
                same = false;
                detail += "'" + p.texts.title + "' " + number (b) + " instead of " + number (a) + "; ";
            }
        }
        checks.check (same && moved, "restored instance has the saved parameter values", moved ? detail : "all at their defaults");
        const bool savedAgainOk = second.saveState (savedAgain);
        checks.check (savedOk && savedAgainOk && savedAgain == saved, "second save is byte-identical",
                      std::to_string (savedAgain.size()) + " vs " + std::to_string (saved.size()) + " bytes");
    }

    if (! options.screenshot.empty())
    {
        PluginInstance plugin (factory, classInfo.cid, host);
        EditorCapture capture;
        if (checks.check (capture.capture (*plugin.getController()), "editor opens in a window", capture.error))
        {
            std::set<std::uint32_t> colours;
            for (size_t i = 0; i + 2 < capture.rgb.size() && colours.size() < 16; i += 3)
                colours.insert ((std::uint32_t) capture.rgb[i] << 16 | (std::uint32_t) capture.rgb[i + 1] << 8 | capture.rgb[i + 2]);
            checks.check (colours.size() >= 16, "editor painted",
                          std::to_string (capture.width) + " x " + std::to_string (capture.height) + ", " + std::to_string (colours.size()) + "+ colours");
            checks.check (writePng (options.screenshot, capture.rgb, capture.width, capture.height), "screenshot saved", options.screenshot);

            written.editorWidth = capture.width;
            written.editorHeight = capture.height;
            written.editorRgb = capture.rgb;
            if (comparing && reference.editorWidth > 0)
            {
                const bool sameSize = capture.width == reference.editorWidth && capture.height == reference.editorHeight;
                checks.check (sameSize, "editor has the Linux build's size at 100 percent",
                              std::to_string (reference.editorWidth) + " x " + std::to_string (reference.editorHeight) + " there");
                if (sameSize)
                {
                    // Pixels whose colour differs by more than a little (text rendering may).
                    size_t differing = 0;
                    for (size_t i = 0; i < capture.rgb.size(); i += 3)
                        for (size_t c = 0; c < 3; ++c)
                            if (std::abs ((int) capture.rgb[i + c] - (int) reference.editorRgb[i + c]) > 32)
                            {
                                ++differing;
                                break;
                            }
                    const double share = (double) differing / (double) (capture.width * capture.height);
                    checks.check (share <= 0.1, "editor looks like the Linux build's", number (100.0 * share) + " % of the pixels differ");
                }
            }
        }
    }

    if (! options.writeReference.empty())
        checks.check (written.save (options.writeReference), "reference written", options.writeReference);

    checks.printSummary();
    return checks.allPassed() ? 0 : 1;
}

// processBlock cost in ns per sample for each rate and block size, the best of several runs.
int runBenchmark (const Options& options)
{
    Vst3Module module;
    PClassInfo classInfo;
    if (! loadEffect (options.bundle, module, classInfo))
        return 1;

    HostApplication host;
    for (double rate : sampleRates)
    {
        const int frames = (int) rate * 2;
        const auto input = SpeechSignal::generate (rate, frames);
        for (int block : benchBlockSizes)
        {
            PluginInstance plugin (*module.getFactory(), classInfo.cid, host);
            std::vector<float> output;
            if (! plugin.isValid() || ! plugin.prepare (rate, block))
                return 1;
            plugin.process (input, output, frames, block, {}); // warm-up
            double best = 1.0e30;
            for (int run = 0; run < 5; ++run)
            {
                const auto start = std::chrono::steady_clock::now();
                plugin.process (input, output, frames, block, {});
                const std::chrono::duration<double, std::nano> elapsed = std::chrono::steady_clock::now() - start;
                best = std::min (best, elapsed.count() / frames);
            }
            std::printf ("bench %.0f %d %.3f\n", rate, block, best);
            std::fflush (stdout);
        }
    }
    return 0;
}
// What a user waits for on inserting the plug-in into a host that has not loaded it yet: the time
// from loading the module to the end of the first processed block, in ms. One per process, since
// the first instance of a process also sets up what its instances share. The system libraries the
// module links are loaded first, untimed, as a running host has them (under Wine, loading Wine's
// own DLLs takes longer than everything the plug-in does).
int runLoadTime (const Options& options)
{
    constexpr double rate = 48000.0;
    constexpr int block = 512;
    const auto input = SpeechSignal::generate (rate, block);
    std::vector<float> output;

    using Clock = std::chrono::steady_clock;
    const auto since = [] (Clock::time_point from)
    { return std::chrono::duration<double, std::milli> (Clock::now() - from).count(); };

    const auto preloadStart = Clock::now();
    const int dependencies = Vst3Module::preloadDependencies (options.bundle);
    const double preloaded = since (preloadStart);

    const auto start = Clock::now();
    Vst3Module module;
    PClassInfo classInfo;
    if (! loadEffect (options.bundle, module, classInfo))
        return 1;
    const double loaded = since (start);

    HostApplication host;
    PluginInstance plugin (*module.getFactory(), classInfo.cid, host);
    const double created = since (start);
    if (! plugin.isValid() || ! plugin.prepare (rate, block))
    {
        std::fprintf (stderr, "error: %s\n", plugin.getError().c_str());
        return 1;
    }
    const double prepared = since (start);
    if (! plugin.process (input, output, block, block, {}))
    {
        std::fprintf (stderr, "error: %s\n", plugin.getError().c_str());
        return 1;
    }
    const double total = since (start);

    // The total, then how long each step took: module and factory, instance, prepare, first block;
    // last the untimed loading of the system libraries.
    std::printf ("load %.3f module %.3f instance %.3f prepare %.3f block %.3f system-libraries %d %.3f\n", total, loaded,
                 created - loaded, prepared - created, total - prepared, dependencies, preloaded);
    std::fflush (stdout);
    return 0;
}
int run (const Options& options)
{
    if (options.mode == "load")
        return runLoadTime (options);
    if (options.mode == "repeat")
    {
        Vst3Module module;
        PClassInfo classInfo;
        if (! loadEffect (options.bundle, module, classInfo))
            return 1;
        return runRepeatCheck (*module.getFactory(), classInfo.cid, options.value.empty() ? 0.7 : std::atof (options.value.c_str()));
    }
    return options.mode == "bench" ? runBenchmark (options) : runChecks (options);
}
} // namespace

int main (int argc, char** argv)
{
    Options options;
    if (! parse (argc, argv, options))
    {
        std::fprintf (stderr, "usage: qelo_vst3_host check <bundle> --name <name> --vendor <vendor> --category <categories>\n"
                              "                      [--write-reference <file> | --reference <file>] [--screenshot <png>]\n"
                              "                      [--status <file>]\n"
                              "       qelo_vst3_host bench <bundle>\n"
                              "       qelo_vst3_host load <bundle>\n"
                              "       qelo_vst3_host repeat <bundle> [--value <normalised value>]\n");
        return 2;
    }

    const int status = run (options);

    // Under Wine a process whose Unix side has not finished exiting about a second after its last
    // thread ended is killed, and its status is lost; a starved machine can take that long. The
    // status goes to a file first, once the plug-in's module is unloaded.
    if (! options.status.empty())
        std::ofstream (options.status) << status << '\n';
    return status;
}
