// processBlock of the processor base over a graph of four gain nodes, next to a bare loop doing
// the same multiplications. Reported as ns per sample (per channel-pair frame).

#include <processor/QeloAudioProcessor.h>
#include <tqfx/Gain.h>

#include <benchmark/benchmark.h>

namespace
{
constexpr float gains[] = { 0.9f, 1.1f, 0.8f, 1.2f };

class FourGains : public QeloAudioProcessor
{
public:
    const juce::String getName() const override { return "Four Gains"; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    void createParameters (juce::AudioProcessorValueTreeState::ParameterLayout&) override {}

    void buildGraph() override
    {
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

void fillNoise (juce::AudioBuffer<float>& buffer)
{
    juce::Random random (1);
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            buffer.setSample (ch, i, random.nextFloat() * 0.5f - 0.25f);
}

void processorBlock (benchmark::State& state)
{
    const int blockSize = (int) state.range (0);
    FourGains processor;
    processor.initialise();
    processor.setPlayConfigDetails (2, 2, 48000.0, blockSize);
    processor.prepareToPlay (48000.0, blockSize);
    processor.reset();

    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    fillNoise (buffer);

    for (auto _ : state)
    {
        processor.processBlock (buffer, midi);
        buffer.applyGain (1.0f / (0.9f * 1.1f * 0.8f * 1.2f)); // keep the level steady
        benchmark::ClobberMemory();
    }
    state.counters["ns_per_sample"] = benchmark::Counter ((double) state.iterations() * blockSize,
                                                          benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void bareLoop (benchmark::State& state)
{
    const int blockSize = (int) state.range (0);
    juce::AudioBuffer<float> buffer (2, blockSize);
    fillNoise (buffer);

    for (auto _ : state)
    {
        for (float g : gains)
            for (int ch = 0; ch < 2; ++ch)
            {
                auto* data = buffer.getWritePointer (ch);
                for (int i = 0; i < blockSize; ++i)
                    data[i] *= g;
            }
        buffer.applyGain (1.0f / (0.9f * 1.1f * 0.8f * 1.2f));
        benchmark::ClobberMemory();
    }
    state.counters["ns_per_sample"] = benchmark::Counter ((double) state.iterations() * blockSize,
                                                          benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
} // namespace

BENCHMARK (processorBlock)->Arg (32)->Arg (128)->Arg (512);
BENCHMARK (bareLoop)->Arg (32)->Arg (128)->Arg (512);
