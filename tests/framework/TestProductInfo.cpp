#include <processor/ProductInfo.h>

// The product constants of the test product.
const ProductInfo& getProductInfo()
{
    static const ProductInfo info { "Test Product", "Test Product", "Test Product", "Test Product Guide.pdf", "1.0.0" };
    return info;
}
