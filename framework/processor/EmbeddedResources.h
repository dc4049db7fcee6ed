#pragma once

/** The embedded resource table of the product the code is linked into; every product (and each
    test that needs one) links exactly one generated table. */
namespace BinaryData
{
extern const int namedResourceListSize;
extern const char* namedResourceList[];
extern const char* sourceFilenames[];
const char* getNamedResource (const char* resourceName, int& dataSizeInBytes);
} // namespace BinaryData
