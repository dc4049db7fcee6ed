// Replays a fuzz target's seed corpus and every input a fuzzer once failed on through the
// target's harness, that is through the real reader.

#include "FuzzHarness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

namespace
{
std::vector<std::filesystem::path> filesIn (const char* folder)
{
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator (folder))
        if (entry.is_regular_file())
            files.push_back (entry.path());

    std::sort (files.begin(), files.end());
    return files;
}

void replay (const char* folder)
{
    const auto files = filesIn (folder);
    ASSERT_FALSE (files.empty()) << folder;

    for (const auto& file : files)
    {
        std::ifstream in (file, std::ios::binary);
        const std::vector<std::uint8_t> bytes ((std::istreambuf_iterator<char> (in)), std::istreambuf_iterator<char>());
        EXPECT_EQ (runFuzzInput (bytes.data(), bytes.size()), "") << file.filename();
    }
}
} // namespace

TEST (FUZZ_SUITE, SeedCorpus)
{
    replay (FUZZ_CORPUS);
}

TEST (FUZZ_SUITE, RegressionFiles)
{
    if (! std::filesystem::exists (FUZZ_REGRESSIONS))
        GTEST_SKIP() << "no input has failed this target yet";

    replay (FUZZ_REGRESSIONS);
}
