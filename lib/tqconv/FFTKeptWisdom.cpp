#include "FFTKit.h"

namespace tqconv::fftkit
{
const char* getKeptWisdom()
{
    // Written at build time by tqconv_wisdom_maker.
    static const char* const wisdom =
#include "FFTKeptWisdom.inc"
        ;
    return wisdom;
}
} // namespace tqconv::fftkit
