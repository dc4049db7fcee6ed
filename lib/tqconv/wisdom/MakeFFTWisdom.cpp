// Build tool: measures the FFT kit's plans for every setup size and writes FFTW's wisdom for them
// as a C++ string literal, which the library keeps (FFTKeptWisdom.cpp).
#include "../FFTKit.h"

#include <cstdio>
#include <fstream>
#include <iostream>

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::cerr << "usage: " << argv[0] << " <output file>\n";
        return 2;
    }

    using namespace tqconv::fftkit;

    for (int n = minimumSize; n <= maximumSize; n *= 2)
    {
        auto* setup = createSetup (n);

        if (setup == nullptr)
        {
            std::cerr << "FFTW could not plan " << n << " points\n";
            return 1;
        }

        destroySetup (setup);
    }

    const auto wisdom = exportWisdom();
    const char* const delimiter = "fftwisdom";

    if (wisdom.empty() || wisdom.find (std::string (")") + delimiter) != std::string::npos)
    {
        std::cerr << "unusable wisdom\n";
        return 1;
    }

    const std::string temporary = std::string (argv[1]) + ".part";
    {
        std::ofstream out (temporary, std::ios::binary);
        out << "R\"" << delimiter << "(" << wisdom << ")" << delimiter << "\"\n";

        if (! out)
        {
            std::cerr << "cannot write " << temporary << "\n";
            return 1;
        }
    }

    // Windows' rename does not replace an existing file.
    if (std::rename (temporary.c_str(), argv[1]) == 0)
        return 0;

    std::remove (argv[1]);
    return std::rename (temporary.c_str(), argv[1]) == 0 ? 0 : 1;
}
