# The key waits on standard input in single-key mode, for the engine and the
# viewer's terminal side.
add_library(lodex_key_wait ${CMAKE_CURRENT_LIST_DIR}/key_wait.cc)
target_include_directories(lodex_key_wait PUBLIC ${PROJECT_SOURCE_DIR})

# Child programs and the search for working files by name.
add_library(lodex_process
  ${CMAKE_CURRENT_LIST_DIR}/child_process.cc
  ${CMAKE_CURRENT_LIST_DIR}/file_search.cc
)
target_include_directories(lodex_process PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(lodex_process PUBLIC lodex_common)

if(LODEX_TESTS)
  add_executable(process_test
    ${CMAKE_CURRENT_LIST_DIR}/child_process_test.cc
    ${CMAKE_CURRENT_LIST_DIR}/file_search_test.cc
    ${CMAKE_CURRENT_LIST_DIR}/key_wait_test.cc
  )
  target_link_libraries(process_test lodex_process lodex_key_wait
    lodex_test_support util GTest::gtest_main)
  gtest_discover_tests(process_test PROPERTIES LABELS unit)
endif()
