# Included from the top-level CMakeLists.txt after the test support library.

# Unit tests of the layer (no window needed).
file(GLOB_RECURSE WEBVIEW_TEST_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/webview/*_test.cpp)
if(WEBVIEW_TEST_SOURCES)
  add_executable(tarnwick_webview_tests ${WEBVIEW_TEST_SOURCES})
  target_link_libraries(tarnwick_webview_tests PRIVATE tarnwick_webview tarnwick_test_support GTest::gtest_main)
  gtest_discover_tests(tarnwick_webview_tests DISCOVERY_TIMEOUT 60)
endif()

# The interface's unit tests (vitest).
add_test(NAME ui_unit_tests COMMAND npm test --silent WORKING_DIRECTORY ${CMAKE_SOURCE_DIR}/ui)
