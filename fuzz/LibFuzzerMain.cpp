// libFuzzer's entry points around a harness.

#include "FuzzHarness.h"

#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    // The readers print a line per preset load; libFuzzer reports on the standard error.
    if (std::freopen ("/dev/null", "w", stdout) == nullptr)
        return 0;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    const auto problem = runFuzzInput (data, size);
    if (! problem.empty())
    {
        std::fprintf (stderr, "fuzz check failed: %s\n", problem.c_str());
        std::abort();
    }
    return 0;
}
