# The graphics screen of the viewer: the canvas with its embedded 8 x 8 font,
# the PNG codec, and the presenters (an SDL2 window, or the terminal).
find_package(SDL2 REQUIRED)
find_package(PNG REQUIRED)
find_package(ZLIB REQUIRED)

# The font is taken from the system's console fonts when the program is
# built, so the program needs no font file when it runs.
find_file(LODEX_CONSOLE_FONT
  NAMES Uni2-VGA8.psf.gz FullCyrSlav-VGA8.psf.gz
  PATHS /usr/share/consolefonts
  NO_DEFAULT_PATH
  REQUIRED)

add_executable(font8x8_gen ${CMAKE_CURRENT_SOURCE_DIR}/font8x8_gen.cc)
target_link_libraries(font8x8_gen lodex_common ZLIB::ZLIB)
set_target_properties(font8x8_gen PROPERTIES
  RUNTIME_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})

set(LODEX_FONT_SOURCE ${CMAKE_CURRENT_BINARY_DIR}/font8x8_data.cc)
add_custom_command(
  OUTPUT ${LODEX_FONT_SOURCE}
  COMMAND font8x8_gen ${LODEX_CONSOLE_FONT} ${LODEX_FONT_SOURCE}
  DEPENDS font8x8_gen ${LODEX_CONSOLE_FONT}
  COMMENT "Embedding the 8 x 8 font from ${LODEX_CONSOLE_FONT}")

add_library(lodex_graphics
  ${CMAKE_CURRENT_SOURCE_DIR}/canvas.cc
  ${CMAKE_CURRENT_SOURCE_DIR}/png_codec.cc
  ${CMAKE_CURRENT_SOURCE_DIR}/presenter.cc
  ${CMAKE_CURRENT_SOURCE_DIR}/presenter_sdl.cc
  ${CMAKE_CURRENT_SOURCE_DIR}/presenter_terminal.cc
  ${CMAKE_CURRENT_SOURCE_DIR}/sixel.cc
  ${LODEX_FONT_SOURCE}
)
target_include_directories(lodex_graphics PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(lodex_graphics PUBLIC lodex_common lodex_key_wait
                      PRIVATE SDL2::SDL2 PNG::PNG)

if(LODEX_TESTS)
  add_executable(graphics_test
    ${CMAKE_CURRENT_SOURCE_DIR}/canvas_test.cc
    ${CMAKE_CURRENT_SOURCE_DIR}/png_codec_test.cc
    ${CMAKE_CURRENT_SOURCE_DIR}/presenter_sdl_test.cc
    ${CMAKE_CURRENT_SOURCE_DIR}/presenter_terminal_test.cc
    ${CMAKE_CURRENT_SOURCE_DIR}/sixel_test.cc
  )
  target_link_libraries(graphics_test lodex_graphics GTest::gtest_main)
  gtest_discover_tests(graphics_test PROPERTIES LABELS unit)
endif()
