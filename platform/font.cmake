# The music font: its build (fonts/), the library that finds the font files and
# measures their character widths (sonavel_font, no Qt), and its tests. Included by
# CMakeLists.txt in this folder.

add_subdirectory(${PROJECT_SOURCE_DIR}/fonts ${CMAKE_BINARY_DIR}/fonts)

find_package(Freetype REQUIRED)
add_library(sonavel_font STATIC ${CMAKE_CURRENT_LIST_DIR}/font.cpp)
target_link_libraries(sonavel_font PUBLIC sonavel_options sonavel_files PRIVATE Freetype::Freetype)
target_compile_definitions(sonavel_font PRIVATE
  SONAVEL_FONT_INSTALL_DIR="${SONAVEL_FONT_INSTALL_DIR}"
  SONAVEL_FONT_BUILD_DIR="${SONAVEL_FONT_BUILD_DIR}")
# Whatever links the library finds the font of this build before any install.
add_dependencies(sonavel_font sonavel_fonts)

sonavel_add_test(NAME font_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/font_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/tests/glyph_raster.cpp
  LIBS sonavel_font sonavel_files Freetype::Freetype)
if(SONAVEL_BUILD_TESTS)
  target_compile_definitions(font_tests PRIVATE
    SONAVEL_FONT_BUILD_DIR="${SONAVEL_FONT_BUILD_DIR}")
  set_target_properties(font_tests PROPERTIES
    RUNTIME_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/tests)
endif()
