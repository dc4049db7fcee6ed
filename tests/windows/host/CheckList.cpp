/*
 * Records each check's outcome in the passed and failed counts and prints it at once, flushing
 * stdout after each line and after the summary so output keeps its order.
 */
#include "CheckList.h"

#include <cstdio>

bool CheckList::check (bool ok, const std::string& name, const std::string& detail)
{
    ++(ok ? passed : failed);
    std::printf ("%s %s%s%s\n", ok ? "PASS" : "FAIL", name.c_str(), detail.empty() ? "" : ": ", detail.c_str());
    std::fflush (stdout);
    return ok;
}

void CheckList::printSummary() const
{
    std::printf ("%d passed, %d failed\n", passed, failed);
    std::fflush (stdout);
}
