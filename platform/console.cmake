# The text console: the cell-screen semantics, the scripted back end of the
# tests and the ncursesw terminal back end.
find_package(PkgConfig REQUIRED)
pkg_check_modules(NCURSESW REQUIRED IMPORTED_TARGET ncursesw)

add_library(lodex_console
  console.cc
  scripted_console.cc
)
target_link_libraries(lodex_console PUBLIC lodex_common)
target_include_directories(lodex_console PUBLIC ${PROJECT_SOURCE_DIR})

add_executable(console_test
  console_test.cc
)
target_link_libraries(console_test lodex_console GTest::gtest_main)
gtest_discover_tests(console_test PROPERTIES LABELS unit)
