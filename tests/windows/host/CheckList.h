#pragma once

#include <string>

/** Named pass/fail checks, printed as they happen and summed up as "N passed, N failed". */
class CheckList
{
public:
    /** Records one check; returns ok. */
    bool check (bool ok, const std::string& name, const std::string& detail = {});

    void printSummary() const;
    bool allPassed() const { return failed == 0 && passed > 0; }

    int passed = 0, failed = 0;
};
