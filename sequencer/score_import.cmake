# Score files read into the song (File Open of kind 3), and their tests, which
# build their score files from bytes.
target_sources(sonavel_songfiles PRIVATE ${CMAKE_CURRENT_LIST_DIR}/score_import.cpp)

if(SONAVEL_BUILD_TESTS)
  sonavel_add_test(NAME score_import_tests
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/score_import_test.cpp
    LIBS sonavel_songfiles)
  set_target_properties(score_import_tests PROPERTIES
    RUNTIME_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/tests)
  # One test runs the built `sonavel dump-song` on a score file.
  target_compile_definitions(score_import_tests PRIVATE SONAVEL_TOOL="$<TARGET_FILE:sonavel>")
  add_dependencies(score_import_tests sonavel)
endif()
