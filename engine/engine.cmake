# The engine's steps as a library, so that the tests run every step and the
# whole run sequence in-process; lodex1 itself only wires them.
add_library(lodex_engine
  ${CMAKE_CURRENT_LIST_DIR}/constants.cc
  ${CMAKE_CURRENT_LIST_DIR}/driver.cc
  ${CMAKE_CURRENT_LIST_DIR}/eigenvectors.cc
  ${CMAKE_CURRENT_LIST_DIR}/elimination.cc
  ${CMAKE_CURRENT_LIST_DIR}/engine_env.cc
  ${CMAKE_CURRENT_LIST_DIR}/engine_state.cc
  ${CMAKE_CURRENT_LIST_DIR}/matrix_route.cc
  ${CMAKE_CURRENT_LIST_DIR}/motion.cc
  ${CMAKE_CURRENT_LIST_DIR}/motion_check.cc
  ${CMAKE_CURRENT_LIST_DIR}/motion_csv.cc
  ${CMAKE_CURRENT_LIST_DIR}/ordering.cc
  ${CMAKE_CURRENT_LIST_DIR}/report.cc
  ${CMAKE_CURRENT_LIST_DIR}/root_class.cc
  ${CMAKE_CURRENT_LIST_DIR}/roots.cc
  ${CMAKE_CURRENT_LIST_DIR}/soft_extended.cc
  ${CMAKE_CURRENT_LIST_DIR}/task_scale.cc
  ${CMAKE_CURRENT_LIST_DIR}/zero_roots.cc
)
target_include_directories(lodex_engine PUBLIC ${PROJECT_SOURCE_DIR})
# Eigen's matrix exponential checks every motion before it is stored, and
# its eigen-solver gives the roots where the polynomial's are off.
target_link_libraries(lodex_engine PUBLIC lodex_charpoly lodex_common
                      PRIVATE lodex_key_wait Eigen3::Eigen)

add_executable(lodex1 ${CMAKE_CURRENT_LIST_DIR}/main.cc)
target_link_libraries(lodex1 lodex_engine)
# lodex1 starts afresh for every analysis, every phase of a phased run and
# every point of a sweep. Linked statically it has no shared libraries to
# find and relocate, and starts in 2 ms where it took 3.5: a seventh of the
# scheme task's whole run. The sanitizers' runtimes need the dynamic link.
if(NOT LODEX_SANITIZE)
  target_link_options(lodex1 PRIVATE -static)
endif()

if(LODEX_TESTS)
  # Eigen is also the tests' independent oracle of the motion.
  add_executable(engine_test
    ${CMAKE_CURRENT_LIST_DIR}/constants_test.cc
    ${CMAKE_CURRENT_LIST_DIR}/driver_test.cc
    ${CMAKE_CURRENT_LIST_DIR}/eigenvectors_test.cc
    ${CMAKE_CURRENT_LIST_DIR}/elimination_test.cc
    ${CMAKE_CURRENT_LIST_DIR}/engine_env_test.cc
    ${CMAKE_CURRENT_LIST_DIR}/engine_test_util.cc
    ${CMAKE_CURRENT_LIST_DIR}/figures_test.cc
    ${CMAKE_CURRENT_LIST_DIR}/matrix_route_test.cc
    ${CMAKE_CURRENT_LIST_DIR}/motion_check_test.cc
    ${CMAKE_CURRENT_LIST_DIR}/motion_csv_test.cc
    ${CMAKE_CURRENT_LIST_DIR}/motion_test.cc
    ${CMAKE_CURRENT_LIST_DIR}/ordering_test.cc
    ${CMAKE_CURRENT_LIST_DIR}/printed_motion.cc
    ${CMAKE_CURRENT_LIST_DIR}/printed_motion_test.cc
    ${CMAKE_CURRENT_LIST_DIR}/report_test.cc
    ${CMAKE_CURRENT_LIST_DIR}/roots_test.cc
    ${CMAKE_CURRENT_LIST_DIR}/zero_roots_test.cc
    ${CMAKE_CURRENT_LIST_DIR}/soft_extended_test.cc
  )
  target_link_libraries(engine_test lodex_engine lodex_scheme lodex_test_support Eigen3::Eigen
    GTest::gtest_main)
  target_compile_definitions(engine_test PRIVATE
    LODEX_ENGINE_TESTDATA="${CMAKE_CURRENT_LIST_DIR}/testdata"
    LODEX_DATA_DIR="${PROJECT_SOURCE_DIR}/data")
  # A fault in an elimination or a root search shows as a loop without end;
  # the timeout turns it into a failure.
  gtest_discover_tests(engine_test PROPERTIES LABELS unit TIMEOUT 120)
endif()
