# Child programs and the search for working files by name.
add_library(lodex_process
  ${CMAKE_CURRENT_LIST_DIR}/child_process.cc
  ${CMAKE_CURRENT_LIST_DIR}/file_search.cc
)
target_include_directories(lodex_process PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(lodex_process PUBLIC lodex_common)

add_executable(process_test
  ${CMAKE_CURRENT_LIST_DIR}/child_process_test.cc
  ${CMAKE_CURRENT_LIST_DIR}/file_search_test.cc
)
target_link_libraries(process_test lodex_process lodex_test_support GTest::gtest_main)
gtest_discover_tests(process_test PROPERTIES LABELS unit)
