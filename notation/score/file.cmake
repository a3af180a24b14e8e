# Score files and the File commands of the notation program: the score file
# reader and writer, the progress protocol of long operations, Open, New, Save
# and Save As as headless logic, and their tests.
add_library(sonavel_scorefiles STATIC
  ${CMAKE_CURRENT_LIST_DIR}/progress.cpp
  ${CMAKE_CURRENT_LIST_DIR}/score_file_reader.cpp
  ${CMAKE_CURRENT_LIST_DIR}/score_file_writer.cpp
  ${CMAKE_CURRENT_LIST_DIR}/score_commands.cpp)
target_link_libraries(sonavel_scorefiles PUBLIC sonavel_score sonavel_formats sonavel_support
  sonavel_options PRIVATE sonavel_safe_save)

if(SONAVEL_BUILD_TESTS)
  sonavel_add_test(NAME scorefile_tests
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/score_file_test.cpp
            ${CMAKE_CURRENT_LIST_DIR}/tests/score_commands_test.cpp
    LIBS sonavel_scorefiles)
  set_target_properties(scorefile_tests PROPERTIES
    RUNTIME_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/tests)
  # Some tests run the built `sonavel dump-score` and `sonavel convert`.
  target_compile_definitions(scorefile_tests PRIVATE SONAVEL_TOOL="$<TARGET_FILE:sonavel>")
  add_dependencies(scorefile_tests sonavel)
endif()
