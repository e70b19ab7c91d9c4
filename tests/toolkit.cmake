# The toolkit's own tests: the core on the headless backend, and the GTK
# backend in a real window under Xvfb. Included from tests/CMakeLists.txt.
add_executable(toolkit_core_test toolkit_core_test.cpp)
target_link_libraries(toolkit_core_test PRIVATE toolkit_headless GTest::gtest_main)
gtest_discover_tests(toolkit_core_test DISCOVERY_TIMEOUT 60)
