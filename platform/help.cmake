# The help engine: the manual's topics (docs/manual/*.md) shown in a Qt help
# viewer. Included by CMakeLists.txt in this folder. The manual is installed
# with the programs under share/doc/sonavel/manual.

find_package(Qt6 REQUIRED COMPONENTS Widgets Test)

add_library(sonavel_help STATIC
  ${CMAKE_CURRENT_LIST_DIR}/help.cpp
  ${CMAKE_CURRENT_LIST_DIR}/help_viewer.cpp)
target_link_libraries(sonavel_help PUBLIC sonavel_options Qt6::Widgets)
set_target_properties(sonavel_help PROPERTIES AUTOMOC ON)
target_compile_definitions(sonavel_help PRIVATE
  SONAVEL_INSTALL_DOCS_DIR="${CMAKE_INSTALL_FULL_DATAROOTDIR}/doc/sonavel/manual"
  SONAVEL_SOURCE_DOCS_DIR="${PROJECT_SOURCE_DIR}/docs/manual")

install(DIRECTORY ${PROJECT_SOURCE_DIR}/docs/manual/
  DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/sonavel/manual
  FILES_MATCHING PATTERN "*.md")

sonavel_add_test(NAME help_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/tests/help_topics_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/help_viewer_test.cpp
  LIBS sonavel_help Qt6::Test)
if(SONAVEL_BUILD_TESTS)
  set_target_properties(help_tests PROPERTIES
    AUTOMOC ON
    RUNTIME_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/tests)
  target_compile_definitions(help_tests PRIVATE
    SONAVEL_TEST_MANUAL_DIR="${PROJECT_SOURCE_DIR}/docs/manual")
endif()
