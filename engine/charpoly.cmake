# The characteristic polynomial: the plain expansion that defines the result
# and the fast one that reproduces it, with their tests (the benchmark and
# the stress program are in bench/).
add_library(lodex_charpoly
  ${CMAKE_CURRENT_LIST_DIR}/charpoly.cc
  ${CMAKE_CURRENT_LIST_DIR}/charpoly_fast.cc
  ${CMAKE_CURRENT_LIST_DIR}/charpoly_scheme.cc
  ${CMAKE_CURRENT_LIST_DIR}/grid_sum.cc
  ${CMAKE_CURRENT_LIST_DIR}/wake_word.cc
)
target_link_libraries(lodex_charpoly PUBLIC lodex_common Threads::Threads)
# The expansion's inner loops gain about a tenth from -O3 (unswitched and
# unrolled over the chain of factors). It changes no bit: the compiler keeps
# every long double operation and its order without -ffast-math, and x87
# has no fused multiply-add to contract into.
target_compile_options(lodex_charpoly PRIVATE
  $<$<CONFIG:Release,RelWithDebInfo>:-O3>)

if(LODEX_TESTS)
  add_executable(charpoly_test ${CMAKE_CURRENT_LIST_DIR}/charpoly_test.cc)
  target_link_libraries(charpoly_test lodex_charpoly GTest::gtest_main)
  gtest_discover_tests(charpoly_test PROPERTIES LABELS unit)

  add_executable(grid_sum_test ${CMAKE_CURRENT_LIST_DIR}/grid_sum_test.cc)
  target_link_libraries(grid_sum_test lodex_charpoly GTest::gtest_main)
  gtest_discover_tests(grid_sum_test PROPERTIES LABELS unit)

  add_executable(wake_word_test ${CMAKE_CURRENT_LIST_DIR}/wake_word_test.cc)
  target_link_libraries(wake_word_test lodex_charpoly GTest::gtest_main)
  gtest_discover_tests(wake_word_test PROPERTIES LABELS unit)
endif()
