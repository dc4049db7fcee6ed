# A small resource table and product constants for tests and benchmarks that create processors
# without a product.
file(GLOB _qelo_test_resource_files CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/tests/resources/*")
qelo_add_resource_table(qelo_test_resources FILES ${_qelo_test_resource_files})
add_library(qelo_test_product_info OBJECT "${CMAKE_SOURCE_DIR}/tests/common/TestProductInfo.cpp")
target_link_libraries(qelo_test_product_info PRIVATE qelo_framework qelo_warnings)
