# The text console: the cell-screen semantics, the scripted back end of the
# tests and the ncursesw terminal back end.
find_package(PkgConfig REQUIRED)
pkg_check_modules(NCURSESW REQUIRED IMPORTED_TARGET ncursesw)

add_library(lodex_console
  console.cc
  scripted_console.cc
  terminal_console.cc
)
target_link_libraries(lodex_console PUBLIC lodex_common
                      PRIVATE PkgConfig::NCURSESW)
target_include_directories(lodex_console PUBLIC ${PROJECT_SOURCE_DIR})

if(LODEX_TESTS)
  add_executable(console_test
    console_test.cc
  )
  target_link_libraries(console_test lodex_console GTest::gtest_main)
  gtest_discover_tests(console_test PROPERTIES LABELS unit)

  # The terminal back end for real: a known screen in tmux, keys sent to it,
  # and the terminal after a SIGTERM.
  add_executable(terminal_console_demo terminal_console_demo.cc)
  target_link_libraries(terminal_console_demo lodex_console lodex_key_wait)
  find_program(TMUX_PROGRAM tmux)
  if(TMUX_PROGRAM)
    add_test(NAME terminal_console_tmux
             COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/terminal_console_tmux_test.sh
                     $<TARGET_FILE:terminal_console_demo>)
    set_tests_properties(terminal_console_tmux PROPERTIES
                         LABELS e2e TIMEOUT 60 SKIP_RETURN_CODE 77)
  endif()
endif()
