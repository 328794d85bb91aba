# lodex itself: start-up, the menus, the analysis launch and the report
# viewer, as a library the tests link, and the program on top of it.
add_library(lodex_shell
  analysis.cc
  menus.cc
  report_viewer.cc
  startup.cc
)
target_link_libraries(lodex_shell PUBLIC lodex_toolkit lodex_process
                      lodex_console lodex_common)
target_include_directories(lodex_shell PUBLIC ${PROJECT_SOURCE_DIR})

add_executable(lodex lodex_main.cc)
target_link_libraries(lodex lodex_shell lodex_entry lodex_motion)

if(LODEX_TESTS)
  add_executable(shell_test
    analysis_test.cc
    menus_test.cc
    report_viewer_test.cc
    startup_test.cc
  )
  target_link_libraries(shell_test lodex_shell lodex_toolkit_test_support GTest::gtest_main)
  gtest_discover_tests(shell_test PROPERTIES LABELS unit)
endif()
