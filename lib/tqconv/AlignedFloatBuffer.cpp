/*
 * Owns one float array from the FFT kit's aligned allocator, freeing it on every resize and on
 * destruction.
 */
#include "AlignedFloatBuffer.h"

#include "FFTKit.h"

namespace tqconv
{
AlignedFloatBuffer::~AlignedFloatBuffer()
{
    release();
}

void AlignedFloatBuffer::resize (size_t n)
{
    if (n == size)
        return;

    release();
    // Rounds up to a multiple of 4: n = 5 gives (5 + 3) & ~3 = 8.
    size = (n + 3) & ~(size_t) 3;

    if (size != 0)
    {
        data = static_cast<float*> (fftkit::alignedMalloc (size * sizeof (float)));

        if (data == nullptr)
            size = 0; // never claim floats that are not there
    }
}

void AlignedFloatBuffer::release()
{
    fftkit::alignedFree (data);
    data = nullptr;
    size = 0;
}
} // namespace tqconv
