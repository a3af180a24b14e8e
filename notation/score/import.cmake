# Standard MIDI files and song files into scores, the musical checks of a
# score, and their tests (the playback test plays an imported score through
# the real K3_MULTI on the virtual clock).
add_library(sonavel_score_import STATIC
  ${CMAKE_CURRENT_LIST_DIR}/import_event.cpp
  ${CMAKE_CURRENT_LIST_DIR}/midi_import.cpp
  ${CMAKE_CURRENT_LIST_DIR}/song_import.cpp
  ${CMAKE_CURRENT_LIST_DIR}/score_invariants.cpp)
target_link_libraries(sonavel_score_import PUBLIC sonavel_placement sonavel_scorefiles
  sonavel_formats sonavel_score sonavel_options)

if(SONAVEL_BUILD_TESTS)
  sonavel_add_test(NAME score_import_into_score_tests
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/import_quantise_test.cpp
            ${CMAKE_CURRENT_LIST_DIR}/tests/import_midi_test.cpp
            ${CMAKE_CURRENT_LIST_DIR}/tests/import_song_test.cpp
            ${CMAKE_CURRENT_LIST_DIR}/tests/import_hostile_test.cpp
            ${CMAKE_CURRENT_LIST_DIR}/tests/import_invariants_test.cpp
            ${CMAKE_CURRENT_LIST_DIR}/tests/import_performed_test.cpp
            ${CMAKE_CURRENT_LIST_DIR}/tests/import_fixtures_test.cpp
            ${CMAKE_CURRENT_LIST_DIR}/tests/import_playback_test.cpp
            ${CMAKE_CURRENT_LIST_DIR}/tests/import_open_score_test.cpp
            ${CMAKE_SOURCE_DIR}/drivers/tests/driver_rig.cpp
    LIBS sonavel_score_import sonavel_scoreplay)
  sonavel_driver_host(score_import_into_score_tests)
  target_compile_definitions(score_import_into_score_tests PRIVATE
    SONAVEL_DRIVER_BUILD_DIR="${SONAVEL_DRIVER_BUILD_DIR}"
    SONAVEL_IMPORT_DATA_DIR="${CMAKE_CURRENT_LIST_DIR}/tests/data"
    SONAVEL_TOOL="$<TARGET_FILE:sonavel>")
  add_dependencies(score_import_into_score_tests sonavel)
  set_target_properties(score_import_into_score_tests PROPERTIES
    RUNTIME_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/tests)
endif()
