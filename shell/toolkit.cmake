# The text-screen toolkit of the shell: the layout, the painters, the fixed
# screen texts and the scheme points, over the console.
add_library(lodex_toolkit
  painters.cc
  scheme_points.cc
  screen_layout.cc
  screen_texts.cc
)
target_link_libraries(lodex_toolkit PUBLIC lodex_console lodex_parameters
                      lodex_common)
target_include_directories(lodex_toolkit PUBLIC ${PROJECT_SOURCE_DIR})

add_executable(toolkit_test
  painters_test.cc
  screen_layout_test.cc
  screen_texts_test.cc
)
target_link_libraries(toolkit_test lodex_toolkit GTest::gtest_main)
gtest_discover_tests(toolkit_test PROPERTIES LABELS unit)
