# Song files and standard MIDI files: the readers into the song model (over the
# suite's file formats) and the frame they share, the song file writer, and
# their tests.
add_library(sonavel_songfiles STATIC
  ${CMAKE_CURRENT_LIST_DIR}/midi_record_sink.cpp
  ${CMAKE_CURRENT_LIST_DIR}/song_load.cpp
  ${CMAKE_CURRENT_LIST_DIR}/midi_file_reader.cpp
  ${CMAKE_CURRENT_LIST_DIR}/song_file_reader.cpp
  ${CMAKE_CURRENT_LIST_DIR}/song_file_writer.cpp)
target_link_libraries(sonavel_songfiles PUBLIC sonavel_formats sonavel_song sonavel_options
  PRIVATE sonavel_safe_save)

if(SONAVEL_BUILD_TESTS)
  sonavel_add_test(NAME songfile_tests
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/midi_file_test.cpp
            ${CMAKE_CURRENT_LIST_DIR}/tests/song_file_test.cpp
    LIBS sonavel_songfiles)
  set_target_properties(songfile_tests PROPERTIES
    RUNTIME_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/tests)
  # Some tests run the built `sonavel dump-song` and `sonavel convert`.
  target_compile_definitions(songfile_tests PRIVATE SONAVEL_TOOL="$<TARGET_FILE:sonavel>")
  add_dependencies(songfile_tests sonavel)
endif()
