#include <processor/ProductInfo.h>

// The product constants of the benchmark's processor.
const ProductInfo& getProductInfo()
{
    static const ProductInfo info { "Four Gains", "Four Gains", "Four Gains", "Four Gains Guide.pdf", "1.0.0" };
    return info;
}
