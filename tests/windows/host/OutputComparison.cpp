/*
 * Walks the shorter length of both renders, noting the first differing index and the largest
 * difference with its index.
 */
#include "OutputComparison.h"

#include <algorithm>
#include <cmath>

OutputComparison OutputComparison::of (const std::vector<float>& a, const std::vector<float>& b)
{
    OutputComparison c;
    for (size_t i = 0; i < std::min (a.size(), b.size()); ++i)
    {
        const double d = std::abs ((double) a[i] - (double) b[i]);
        if (d != 0.0 && c.first < 0)
            c.first = (int) i;
        // Written negated so that a NaN d also passes; it is stored as infinity, which no later
        // finite difference can exceed.
        if (! (d <= c.maxDifference)) // NaN counts as a difference too
        {
            c.maxDifference = std::isnan (d) ? INFINITY : d;
            c.at = (int) i;
        }
    }
    return c;
}
