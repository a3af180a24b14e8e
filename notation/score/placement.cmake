# Note placement: writing notes, rests and marks into a staff (chord merging,
# tied pieces, spelling, DrawLists, hit boxes, note edits, rests over gaps,
# MIDI-keyboard chord entry).
target_sources(sonavel_placement PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/placement_tables.cpp
  ${CMAKE_CURRENT_LIST_DIR}/placement_walk.cpp
  ${CMAKE_CURRENT_LIST_DIR}/choose_piece.cpp
  ${CMAKE_CURRENT_LIST_DIR}/chord_spelling.cpp
  ${CMAKE_CURRENT_LIST_DIR}/hit_boxes.cpp
  ${CMAKE_CURRENT_LIST_DIR}/build_and_insert.cpp
  ${CMAKE_CURRENT_LIST_DIR}/write_note.cpp
  ${CMAKE_CURRENT_LIST_DIR}/chord_merge.cpp
  ${CMAKE_CURRENT_LIST_DIR}/note_edits.cpp
  ${CMAKE_CURRENT_LIST_DIR}/fill_rests.cpp
  ${CMAKE_CURRENT_LIST_DIR}/step_entry.cpp)

if(SONAVEL_BUILD_TESTS)
  sonavel_add_test(NAME placement_tests
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/placement_piece_test.cpp
            ${CMAKE_CURRENT_LIST_DIR}/tests/placement_spelling_test.cpp
            ${CMAKE_CURRENT_LIST_DIR}/tests/placement_write_test.cpp
            ${CMAKE_CURRENT_LIST_DIR}/tests/placement_draw_test.cpp
            ${CMAKE_CURRENT_LIST_DIR}/tests/placement_edit_test.cpp
    LIBS sonavel_placement)
  set_target_properties(placement_tests PROPERTIES
    RUNTIME_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/tests)
endif()
