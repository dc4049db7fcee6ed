#include "FFTKit.h"

#include <atomic>

namespace tqconv::fftkit
{
namespace
{
std::atomic<const char*> keptWisdomReplacement { nullptr };
}

const char* getKeptWisdom()
{
    // Written at build time by tqconv_wisdom_maker.
    static const char* const wisdom =
#include "FFTKeptWisdom.inc"
        ;

    if (const auto* replacement = keptWisdomReplacement.load())
        return replacement;

    return wisdom;
}

namespace detail
{
void replaceKeptWisdom (const char* text)
{
    keptWisdomReplacement = text;
}
} // namespace detail
} // namespace tqconv::fftkit
