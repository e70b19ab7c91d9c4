# The toolkit's own tests: the core on the headless backend, and the GTK
# backend in a real window under Xvfb. Included from tests/CMakeLists.txt.
add_executable(toolkit_core_test toolkit_core_test.cpp)
target_link_libraries(toolkit_core_test PRIVATE toolkit_headless GTest::gtest_main)
gtest_discover_tests(toolkit_core_test DISCOVERY_TIMEOUT 60)

# The GTK backend in real windows. Its own main() also plays the child
# processes of the failure tests, so the whole program is one ctest test.
add_executable(gtk_backend_test gtk_backend_test.cpp)
target_link_libraries(gtk_backend_test PRIVATE toolkit_gtk GTest::gtest)
target_include_directories(gtk_backend_test PRIVATE ${PROJECT_SOURCE_DIR}/toolkit/gtk)
add_test(NAME gtk_backend_test
         COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/run-under-xvfb.sh $<TARGET_FILE:gtk_backend_test>)
# xvfb-run -a picks a free display racily when several start at once.
set_tests_properties(gtk_backend_test PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 180 RESOURCE_LOCK xvfb)

# The choice of the sample count from paint times (no GL, no backend).
add_executable(sample_adaptation_test sample_adaptation_test.cpp)
target_link_libraries(sample_adaptation_test PRIVATE toolkit_headless GTest::gtest_main)
gtest_discover_tests(sample_adaptation_test DISCOVERY_TIMEOUT 60)
