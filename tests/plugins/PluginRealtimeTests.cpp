/*
 * Checks that the built VST3 bundles allocate no memory on the audio thread while a host automates
 * their parameters. AllocationCounter is first shown to count each allocator entry point once when
 * it is looked up as a loaded plug-in binds it. Each bundle is then given a playing transport and
 * prepared. Reading its state on a separate thread must show allocations, which proves the counter
 * sees inside the plug-in. After that, each parameter alone, and then all of them at once, is
 * automated on a separate thread, and every block after a warm-up is counted.
 */
#include "PluginHost.h"
#include "TestHelpers.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <malloc.h>

#include <thread>

using qelo::test::AllocationCounter;
using qelo::test::loadVst3;

namespace
{
struct Bundle
{
    const char* name;
    juce::String path;
};

// Built once, on the first call, from whichever path macros were defined at build time; with
// neither defined the list is empty and the realtime test checks nothing.
const std::vector<Bundle>& bundles()
{
    static const std::vector<Bundle> list {
#ifdef OMBREL_VST3_PATH
        { "Ombrel", OMBREL_VST3_PATH },
#endif
#ifdef QELO_TONE_VST3_PATH
        { "Qelo Tone", QELO_TONE_VST3_PATH },
#endif
    };
    return list;
}

/** A transport that is always playing: the plug-in's edit controller then leaves the host's
    parameter changes to the audio thread, as in a playing session. */
struct PlayingTransport : juce::AudioPlayHead
{
    // Sets only the playing flag and the tempo; each call builds a fresh value.
    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setIsPlaying (true);
        info.setBpm (120.0);
        return info;
    }
};

constexpr double sampleRate = 48000.0;
// With these values the counted two seconds are 96000 / 128 = 750 blocks.
constexpr int blockSize = 128;

/** Allocations of the audio thread while the host gives each of the parameters a new value on
    every block, for two seconds of audio. */
int allocationsWhileAutomating (juce::AudioPluginInstance& plugin, const juce::Array<juce::AudioProcessorParameter*>& automated)
{
    // Stays -1 unless the thread's body runs to its end, so a failed run cannot read as zero
    // allocations.
    int count = -1;
    std::thread audio ([&]
                       {
                           // The buffer, the MIDI buffer and the generator are made before
                           // counting starts, so their allocations fall outside the count; seed 7
                           // gives every call the same sequence.
                           juce::AudioBuffer<float> buffer (2, blockSize);
                           juce::MidiBuffer midi;
                           juce::Random random (7);
                           const auto block = [&]
                           {
                               // Sets the value directly with setValue, not through the notifying
                               // call, drawing a new value in [0, 1) before every block.
                               for (auto* parameter : automated)
                                   parameter->setValue (random.nextFloat());
                               for (int ch = 0; ch < 2; ++ch)
                                   for (int i = 0; i < blockSize; ++i)
                                       buffer.setSample (ch, i, 0.2f * (random.nextFloat() * 2.0f - 1.0f));
                               plugin.processBlock (buffer, midi);
                           };

                           // Twenty uncounted blocks first, so anything the plug-in sets up only
                           // on its first blocks is not counted.
                           for (int i = 0; i < 20; ++i)
                               block();

                           // The counter spans only the 750 counted blocks, and the count is read
                           // while it still exists.
                           const AllocationCounter allocations;
                           for (int i = 0; i < (int) (2.0 * sampleRate) / blockSize; ++i)
                               block();
                           count = allocations.count(); });
    audio.join();
    return count;
}
} // namespace

// RTLD_DEFAULT searches the process's global symbols in load order. Each case makes one allocation
// and frees it again, so an expected count of exactly 1 also requires that freeing adds nothing
// and that no entry is counted twice.
TEST (AllocationCounter, CountsEveryAllocatorEntryAsAPlugInCallsIt)
{
    // Looked up as a plug-in binds them, through the process's dynamic symbols.
    const auto entry = [] (const char* name)
    { return dlsym (RTLD_DEFAULT, name); };
    struct Case
    {
        const char* name;
        std::function<void()> allocate;
    };
    const Case cases[] = {
        { "malloc", [&]
          { std::free (reinterpret_cast<void* (*) (size_t)> (entry ("malloc")) (64)); } },
        { "calloc", [&]
          { std::free (reinterpret_cast<void* (*) (size_t, size_t)> (entry ("calloc")) (4, 16)); } },
        { "realloc", [&]
          { std::free (reinterpret_cast<void* (*) (void*, size_t)> (entry ("realloc")) (nullptr, 64)); } },
        { "memalign", [&]
          { std::free (reinterpret_cast<void* (*) (size_t, size_t)> (entry ("memalign")) (64, 64)); } },
        { "valloc", [&]
          { std::free (reinterpret_cast<void* (*) (size_t)> (entry ("valloc")) (64)); } },
        { "aligned_alloc", [&]
          { std::free (reinterpret_cast<void* (*) (size_t, size_t)> (entry ("aligned_alloc")) (64, 64)); } },
        { "posix_memalign", [&]
          {
              void* p = nullptr;
              // posix_memalign returns 0 on success; a failed assertion here returns only from the
              // lambda.
              ASSERT_EQ (reinterpret_cast<int (*) (void**, size_t, size_t)> (entry ("posix_memalign")) (&p, 64, 64), 0);
              std::free (p);
          } },
        { "operator new", [&]
          { ::operator delete (reinterpret_cast<void* (*) (size_t)> (entry ("_Znwm")) (64)); } },
    };

    for (const auto& c : cases)
    {
        // A fresh counter for each case, so counts do not carry from one entry to the next.
        const AllocationCounter allocations;
        c.allocate();
        EXPECT_EQ (allocations.count(), 1) << c.name;
    }
}

TEST (PluginRealtime, AutomatingAnyParameterOnEveryBlockAllocatesNothingOnTheAudioThread)
{
    for (const auto& bundle : bundles())
    {
        SCOPED_TRACE (bundle.name);
        auto plugin = loadVst3 (bundle.path, sampleRate, blockSize);
        ASSERT_NE (plugin, nullptr);

        PlayingTransport transport;
        // The transport must be in place before prepareToPlay. The local transport is destroyed
        // before the plug-in at the end of each iteration, so the play head is cleared below.
        plugin->setPlayHead (&transport);
        plugin->setPlayConfigDetails (2, 2, sampleRate, blockSize);
        plugin->prepareToPlay (sampleRate, blockSize);

        // The counter sees what the plug-in allocates: reading its state allocates inside it
        // and nowhere else.
        qelo::test::ComponentStateReader reader (*plugin);
        // A count above zero here shows the counter can see allocations made in the plug-in's
        // code, so the zero expected below means nothing was allocated, not that nothing was seen.
        int stateAllocations = 0;
        std::thread control ([&]
                             {
                                 const AllocationCounter allocations;
                                 EXPECT_TRUE (reader.read());
                                 stateAllocations = allocations.count(); });
        control.join();
        EXPECT_GT (stateAllocations, 0);

        // Each parameter alone, then all of them together (the host's own bypass included).
        const auto& parameters = plugin->getParameters();
        // The loop runs one row past the last index; with n parameters, rows 0 to n-1 automate one
        // parameter each and row n automates all of them.
        for (int row = 0; row <= parameters.size(); ++row)
        {
            const bool all = row == parameters.size();
            juce::Array<juce::AudioProcessorParameter*> automated;
            if (all)
                automated.addArray (parameters);
            else
                automated.add (parameters[row]);

            const auto name = all ? juce::String ("every parameter") : parameters[row]->getName (100);
            EXPECT_EQ (allocationsWhileAutomating (*plugin, automated), 0) << bundle.name << ", " << name;
        }

        plugin->releaseResources();
        plugin->setPlayHead (nullptr);
    }
}
