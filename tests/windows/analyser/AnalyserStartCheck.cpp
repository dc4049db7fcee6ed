// Qelo Tone's spectrum analyser from a cold start, as a host first loads the plug-in: the
// processor is made and initialised as the plug-in factory does (which sets up the process's FFT
// setups), its editor lays out the spectrum view, and speech-like input runs through it. Checks
// that no FFT plan was measured on the way (the wisdom kept in the build covered every size), and
// writes the analyser's points (Linux build) or compares them with the Linux build's (under Wine).
//
//   qelo_analyser_start_check [--write-reference <file> | --reference <file>]
//
// Prints each check and "N passed, N failed"; exit code 0 only when all passed.

#include "CheckList.h"
#include "SpeechSignal.h"

#include <nodeviews/NodeViews.h>
#include <tone/QeloToneAudioProcessor.h>
#include <tqconv/FFTEngine_pffft_Setups.h>
#include <tqfx/FFTDisplay.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace
{
// 480 samples at 48 kHz make 10 ms blocks, so the three seconds below come to 144000 samples and
// exactly 300 blocks.
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 480;
constexpr double seconds = 3.0;
// Frames are picked by the analyser's own counter, not by block, so both builds keep the same
// frames as long as their counters advance alike.
constexpr int frameStride = 5; // every fifth analysis frame is kept

// Points are pixels of the spectrum view; the two builds' FFTW plans round differently, far below
// what a display shows.
constexpr double tolerance = 0.01;

// One kept analysis frame: the analyser's frame counter when it was taken, and its points as x, y
// pairs side by side, so xy holds twice as many values as there are points.
struct Frame
{
    unsigned long long counter = 0;
    std::vector<float> xy;
};

// Writes a header line, then for each frame a line with its counter and point count followed by
// one "x y" line per point; %.9g prints enough digits for a float to read back to the same value.
// The result is the stream's state after all writes, so a file that could not be opened gives
// false.
bool save (const std::string& path, const std::vector<Frame>& frames)
{
    std::ofstream out (path, std::ios::binary);
    out << "qelo-analyser-reference 1\n";
    char text[64];
    for (const auto& f : frames)
    {
        out << "frame " << f.counter << ' ' << f.xy.size() / 2 << '\n';
        for (size_t i = 0; i < f.xy.size(); i += 2)
        {
            std::snprintf (text, sizeof text, "%.9g %.9g\n", (double) f.xy[i], (double) f.xy[i + 1]);
            out << text;
        }
    }
    return (bool) out;
}

// Reads the layout written by save, appending to frames; a wrong header word or version, a line
// not starting with "frame", or a short or unreadable number makes it fail.
bool load (const std::string& path, std::vector<Frame>& frames)
{
    std::ifstream in (path, std::ios::binary);
    std::string magic;
    int version = 0;
    if (! (in >> magic >> version) || magic != "qelo-analyser-reference" || version != 1)
        return false;

    std::string word;
    while (in >> word)
    {
        Frame f;
        size_t count = 0;
        // The count cap stops a damaged count from asking resize for an enormous buffer.
        if (word != "frame" || ! (in >> f.counter >> count) || count > 100000)
            return false;
        f.xy.resize (2 * count);
        for (auto& v : f.xy)
            if (! (in >> v))
                return false;
        frames.push_back (std::move (f));
    }
    // A reference with no frames counts as unreadable, so a comparison never passes against
    // nothing.
    return ! frames.empty();
}

// Three significant digits for messages: 0.01 prints as "0.01", 0.0123456 as "0.0123".
std::string number (double value)
{
    char text[64];
    std::snprintf (text, sizeof text, "%.3g", value);
    return text;
}

int run (const std::string& writeReference, const std::string& referencePath)
{
    // The JUCE GUI side stays initialised for the whole run, since the editor's components need
    // it; it ends only after the editor and processor are reset below.
    const juce::ScopedJuceInitialiser_GUI juce;
    CheckList checks;
    using tqconv::FFTEngine_pffft_Setups;

    // Checked before the processor exists, so the check after initialise shows that loading the
    // plug-in is what made the setups.
    checks.check (FFTEngine_pffft_Setups::getInstanceWithoutCreating() == nullptr, "no FFT setups before the plug-in loads");

    // As the plug-in factory makes the processor.
    installNodeViews();
    // installNodeViews comes first, as the comment above says the factory does it, before the
    // processor is made and initialised.
    auto processor = std::make_unique<QeloToneAudioProcessor>();
    processor->initialise();

    const auto* setups = FFTEngine_pffft_Setups::getInstanceWithoutCreating();
    // Every slot of the setups array must be filled, one per FFT size, for the load to count as
    // complete.
    const bool allSetups = setups != nullptr && std::all_of (std::begin (setups->setups), std::end (setups->setups), [] (auto* s)
                                                             { return s != nullptr; });
    checks.check (allSetups, "the plug-in's load made the FFT setups of every size");
    // A measured count of zero means every plan came without measuring; the detail shows how many
    // were measured when it fails.
    checks.check (tqconv::fftkit::getMeasuredSetupCount() == 0, "no FFT plan was measured while the plug-in loaded",
                  std::to_string (tqconv::fftkit::getMeasuredSetupCount()) + " setups measured");

    std::unique_ptr<juce::AudioProcessorEditor> editor (processor->createEditor());
    auto* analyser = processor->eqFFTDisplay;
    // The comma prints the summary and then returns 1, so a missing editor or analyser still ends
    // with totals.
    if (! checks.check (editor != nullptr && analyser != nullptr, "editor made over the analyser"))
        return checks.printSummary(), 1;

    // Two inputs and two outputs, matching the two channels copied into the buffer each block.
    processor->setPlayConfigDetails (2, 2, sampleRate, blockSize);
    processor->prepareToPlay (sampleRate, blockSize);

    const int total = (int) (sampleRate * seconds);
    const auto input = SpeechSignal::generate (sampleRate, total);
    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    std::vector<Frame> frames;
    auto lastCounter = analyser->getFrameCounter();

    // Only whole blocks run; with 144000 samples and 480-sample blocks none is left over.
    for (int start = 0; start + blockSize <= total; start += blockSize)
    {
        for (int ch = 0; ch < 2; ++ch)
            buffer.copyFrom (ch, 0, input.data() + (size_t) ch * (size_t) total + (size_t) start, blockSize);
        processor->processBlock (buffer, midi);

        const auto counter = analyser->getFrameCounter();
        // The counter is compared only once per block, so a block that advances it several times
        // yields at most one frame, taken from the analyser's state after the block.
        if (counter != lastCounter && counter % frameStride == 0)
        {
            Frame f { counter, {} };
            for (const auto& p : analyser->getSpectrumPoints())
            {
                f.xy.push_back (p.x);
                f.xy.push_back (p.y);
            }
            frames.push_back (std::move (f));
        }
        lastCounter = counter;
    }

    size_t points = 0;
    for (const auto& f : frames)
        points += f.xy.size() / 2;
    // More points than frames means at least one frame has more than one point, not just that
    // frames were taken.
    checks.check (! frames.empty() && points > frames.size(), "the analyser shows the input",
                  std::to_string (frames.size()) + " frames, " + std::to_string (points) + " points");
    checks.check (tqconv::fftkit::getMeasuredSetupCount() == 0, "no FFT plan was measured while it ran");

    if (! referencePath.empty())
    {
        std::vector<Frame> reference;
        if (checks.check (load (referencePath, reference), "reference of the Linux build read", referencePath))
        {
            // Differing frame counts end the comparison at once: same is false, so the loop never
            // starts and the detail names both counts.
            bool same = reference.size() == frames.size();
            std::string detail = same ? "" : std::to_string (frames.size()) + " frames vs " + std::to_string (reference.size());
            double largest = 0.0;
            for (size_t i = 0; same && i < frames.size(); ++i)
            {
                const auto& a = frames[i];
                const auto& b = reference[i];
                // A frame whose counter or point count differs stops the comparison; point values
                // are compared only for frames that line up.
                if (a.counter != b.counter || a.xy.size() != b.xy.size())
                {
                    same = false;
                    detail = "frame " + std::to_string (a.counter) + ": " + std::to_string (a.xy.size() / 2) + " points vs " + std::to_string (b.xy.size() / 2) + " (frame " + std::to_string (b.counter) + ")";
                    break;
                }
                for (size_t k = 0; k < a.xy.size(); ++k)
                {
                    const double d = std::abs ((double) a.xy[k] - (double) b.xy[k]);
                    // Every comparison with NaN is false, so a NaN difference enters this branch
                    // and is stored as infinity, which then fails the tolerance.
                    if (! (d <= largest)) // a NaN counts too
                    {
                        largest = std::isnan (d) ? INFINITY : d;
                        detail = "largest difference " + number (largest) + " px, frame " + std::to_string (a.counter) + ", point " + std::to_string (k / 2) + (k % 2 == 0 ? " x" : " y");
                    }
                }
            }
            // Passes only when every frame lined up and the largest difference is at most 0.01 px;
            // a largest difference of 0.004 passes, 0.02 fails.
            checks.check (same && largest <= tolerance, "analyser points match the Linux build within " + number (tolerance) + " px", detail);
        }
    }

    // The reference is written from the frames of this run, after any comparison.
    if (! writeReference.empty())
        checks.check (save (writeReference, frames), "reference written", writeReference);

    // The editor goes before the processor it was made from.
    editor.reset();
    processor.reset();
    checks.printSummary();
    return checks.allPassed() ? 0 : 1;
}
} // namespace

// With no arguments only the checks run; exactly one option with a file is accepted, anything else
// prints the usage and exits with 2.
int main (int argc, char** argv)
{
    std::string writeReference, reference;
    bool usable = argc == 1;
    if (argc == 3 && std::strcmp (argv[1], "--write-reference") == 0)
        writeReference = argv[2], usable = true;
    else if (argc == 3 && std::strcmp (argv[1], "--reference") == 0)
        reference = argv[2], usable = true;

    if (! usable)
    {
        std::fprintf (stderr, "usage: qelo_analyser_start_check [--write-reference <file> | --reference <file>]\n");
        return 2;
    }
    return run (writeReference, reference);
}
