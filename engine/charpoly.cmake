# The characteristic polynomial: the plain expansion that defines the result
# and the fast one that reproduces it, with their tests and benchmark.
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

  # Short expansions on oversubscribed threads beside busy processes, each
  # under a watchdog: a lost wake-up between the threads hangs one. The
  # suite's run takes seconds; `charpoly_stress --long` is the long one.
  add_executable(charpoly_stress ${CMAKE_CURRENT_LIST_DIR}/charpoly_stress.cc)
  target_link_libraries(charpoly_stress lodex_charpoly lodex_engine)
  add_test(NAME charpoly_stress COMMAND charpoly_stress)
  set_tests_properties(charpoly_stress PROPERTIES LABELS stress TIMEOUT 300)

  # Not a test: it runs for minutes. See its header for the command line.
  add_executable(charpoly_bench ${CMAKE_CURRENT_LIST_DIR}/charpoly_bench.cc)
  target_link_libraries(charpoly_bench lodex_charpoly lodex_engine)
endif()
