#pragma once

#include <juce_dsp/juce_dsp.h>

#include <array>
#include <memory>
#include <vector>

namespace tqfx
{
/** One filter setting: a cascade of IIR sections run on two channels. Known to the filter node's
    users as IIRFilter::CoefficientSet.

    First- and second-order sections run as direct-form-I recurrences with both channels side by
    side, all sections per sample, in double precision: in float the rounding of a recurrence
    with poles near DC (a low cutoff) comes out amplified by tens of decibels. Sections of a
    higher order fall back to JUCE's filters. A set
    made for a pool owns its coefficient objects and takes new designs without allocating. */
class IIRCoefficientSet
{
public:
    using Coefficients = juce::dsp::IIR::Coefficients<float>;

    /** The most sections a Design holds: a 60 dB/oct slope gives five. */
    static constexpr int maxDesignSections = 5;

    /** A sample beyond this magnitude (+400 dBFS), infinite or NaN counts as silence at a set's
        input, so that no section can overflow and hold an infinity in its state. */
    static constexpr float inputLimit = 1.0e20f;

    /** A design of first- and second-order sections, in JUCE's unnormalised array form, made and
        kept without allocating. */
    struct Design
    {
        void clear() noexcept { numSections = 0; }
        void addFirstOrder (const std::array<float, 4>& values) noexcept;
        void addSecondOrder (const std::array<float, 6>& values, bool sameAsPrevious = false) noexcept;

        struct Section
        {
            int order;
            std::array<float, 6> values; // b0, b1, [b2,] a0, a1, [a2]
            bool sameAsPrevious;         // shares the previous section's coefficients object
        };

        int numSections = 0;
        Section sections[maxDesignSections] {};
    };

    /** One section; both channels share its coefficients. */
    struct Stage
    {
        Stage() = default;
        explicit Stage (Coefficients::Ptr c);

        /** Takes b0..a2 from the coefficients object (b2 = a2 = 0 for a first-order section). */
        void cacheCoefficients() noexcept;

        Coefficients::Ptr coefficients;
        int order = 1;

        // In double precision, as the recurrence takes them.
        double b0 = 1.0, b1 = 0.0, b2 = 0.0, a1 = 0.0, a2 = 0.0;

        // Direct form I per channel: the last two inputs and outputs, in double precision.
        double x1[2] {}, x2[2] {}, y1[2] {}, y2[2] {};
    };

    /** One stage per coefficient object, in processing order. */
    explicit IIRCoefficientSet (const juce::ReferenceCountedArray<Coefficients>& coefficients);

    /** An empty set for a pool, with its own coefficient objects for any Design. */
    IIRCoefficientSet();

    /** Takes a design into a set made for a pool, without allocating, and zeroes the state. */
    void assign (const Design& design) noexcept;

    /** Takes the rate for the magnitude response and zeroes every section's state. */
    void prepare (const juce::dsp::ProcessSpec& spec);

    /** Zeroes every section's state. */
    void reset() noexcept;

    /** Zeroes the state of one channel's sections. */
    void resetChannel (int channel) noexcept;

    /** magnitudes := the product of every stage's magnitude at each frequency (1.0 with no stage). */
    void getMagnitudeResponse (const juce::Array<double>& frequencies, juce::Array<double>& magnitudes) const;

    /** Filters numChannels (at most 2) channels of numSamples samples from input into output;
        input and output may be the same. With no stage the input is copied. */
    void process (const float* const* input, float* const* output, int numChannels, int numSamples) noexcept;

    double sampleRate = 0.0;
    std::vector<Stage> stages;

private:
    void processWithJuceFilters (const float* const* input, float* const* output, int numChannels, int numSamples) noexcept;

    // Only for sets made from coefficients of a higher order than two: one filter per channel per stage.
    std::vector<juce::dsp::IIR::Filter<float>> juceFilters;

    // A pool set's own coefficient objects, one per possible section.
    juce::ReferenceCountedArray<Coefficients> ownCoefficients;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (IIRCoefficientSet)
};
} // namespace tqfx
