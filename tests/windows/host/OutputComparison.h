#pragma once

#include <vector>

/** How two renders of the same length differ, sample by sample. */
struct OutputComparison
{
    double maxDifference = 0.0; // a NaN on either side counts as an infinite difference
    int at = -1;                // index of the largest difference, -1 when there is none
    int first = -1;             // index of the first difference, -1 when there is none

    static OutputComparison of (const std::vector<float>& a, const std::vector<float>& b);
};
