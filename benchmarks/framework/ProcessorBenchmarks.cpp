// processBlock of the processor base over a graph of four gain nodes, next to a bare loop doing
// the same multiplications, on fresh speech-like blocks. items_per_second counts stereo frames.

#include <processor/QeloAudioProcessor.h>
#include <tqfx/Gain.h>

#include <benchmark/benchmark.h>

#include "SpeechLikeSignal.h"

namespace
{
// Both benchmarks apply these factors in this order, and their product is 0.9 × 1.1 × 0.8 × 1.2 =
// 0.9504.
constexpr float gains[] = { 0.9f, 1.1f, 0.8f, 1.2f };

class FourGains : public QeloAudioProcessor
{
public:
    const juce::String getName() const override { return "Four Gains"; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    void createParameters (juce::AudioProcessorValueTreeState::ParameterLayout&) override {}

    void buildGraph() override
    {
        // Each new node is connected from the one before it, starting at the input, so the graph
        // is one chain of four gains ending at the output.
        auto previous = graph.audioInputNode->nodeID;
        for (float g : gains)
        {
            auto* node = new tqfx::Gain (0.0f, 2.0f, g);
            graph.addProcessor (node);
            graph.connect (previous, node->nodeID);
            previous = node->nodeID;
        }
        graph.connect (previous, graph.audioOutputNode->nodeID);
    }
};

void processorBlock (benchmark::State& state)
{
    const int blockSize = (int) state.range (0);
    FourGains processor;
    processor.initialise();
    // Two inputs and two outputs at 48 kHz with this block size are set before prepareToPlay, then
    // the processor is reset, all outside the timed loop.
    processor.setPlayConfigDetails (2, 2, 48000.0, blockSize);
    processor.prepareToPlay (48000.0, blockSize);
    processor.reset();

    SpeechLikeBlocks blocks (48000.0, blockSize);
    juce::MidiBuffer midi;

    for (auto _ : state)
    {
        processor.processBlock (blocks.next(), midi);
        // Keeps the compiler from treating the processed block as unused and dropping the work.
        benchmark::ClobberMemory();
    }

    // One item per stereo frame: 1000 iterations of 512-frame blocks count 512,000 items.
    state.SetItemsProcessed (state.iterations() * blockSize);
}

void bareLoop (benchmark::State& state)
{
    const int blockSize = (int) state.range (0);
    SpeechLikeBlocks blocks (48000.0, blockSize);

    for (auto _ : state)
    {
        auto& buffer = blocks.next();

        // The gain loop is outermost, so each factor passes over the whole block before the next
        // one, as four chained nodes would.
        for (float g : gains)
            for (int ch = 0; ch < 2; ++ch)
            {
                auto* data = buffer.getWritePointer (ch);
                for (int i = 0; i < blockSize; ++i)
                    data[i] *= g;
            }

        benchmark::ClobberMemory();
    }

    state.SetItemsProcessed (state.iterations() * blockSize);
}
} // namespace

BENCHMARK (processorBlock)->Arg (32)->Arg (128)->Arg (512);
BENCHMARK (bareLoop)->Arg (32)->Arg (128)->Arg (512);
