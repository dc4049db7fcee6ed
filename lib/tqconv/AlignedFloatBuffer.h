#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>

namespace tqconv
{
/** A float array on a 64-byte boundary, as the FFT kit's vector code wants it.

    The size is always a multiple of 4 floats. The contents are not initialised.
*/
struct AlignedFloatBuffer
{
    AlignedFloatBuffer() = default;
    ~AlignedFloatBuffer();

    /** Gives the buffer n floats, rounded up to a multiple of 4. Does nothing when n is the current
        size; otherwise the old storage goes and its contents are not kept. For zero, or when the
        allocation fails, data is null. */
    void resize (size_t n);

    /** Frees the storage. */
    void release();

    float* data = nullptr;
    size_t size = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AlignedFloatBuffer)
};
} // namespace tqconv
