/*
 * Supplies fixed test product details from one function-local static instance, built on first
 * call.
 */
#include <processor/ProductInfo.h>

const ProductInfo& getProductInfo()
{
    static const ProductInfo info { "Test Product", "Test Product", "Test Product", "Test Product - User Guide.pdf", "0.0.1" };
    return info;
}
