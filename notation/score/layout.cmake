# Measure layout and the score's marks (key, clef, time signature, dynamics,
# patch changes, measure marks), part of the placement library.
target_sources(sonavel_placement PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/duration_classes.cpp
  ${CMAKE_CURRENT_LIST_DIR}/grid_steps.cpp
  ${CMAKE_CURRENT_LIST_DIR}/staff_cursor.cpp
  ${CMAKE_CURRENT_LIST_DIR}/column_room.cpp
  ${CMAKE_CURRENT_LIST_DIR}/measure_layout.cpp
  ${CMAKE_CURRENT_LIST_DIR}/prepare_column.cpp
  ${CMAKE_CURRENT_LIST_DIR}/class_bits.cpp
  ${CMAKE_CURRENT_LIST_DIR}/time_signature_change.cpp
  ${CMAKE_CURRENT_LIST_DIR}/key_changes.cpp
  ${CMAKE_CURRENT_LIST_DIR}/clef_changes.cpp
  ${CMAKE_CURRENT_LIST_DIR}/dynamics_velocities.cpp
  ${CMAKE_CURRENT_LIST_DIR}/dynamics.cpp
  ${CMAKE_CURRENT_LIST_DIR}/patch_change.cpp
  ${CMAKE_CURRENT_LIST_DIR}/move_to_front.cpp
  ${CMAKE_CURRENT_LIST_DIR}/measure_marks.cpp)

if(SONAVEL_BUILD_TESTS)
  sonavel_add_test(NAME layout_tests
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/layout_measure_test.cpp
            ${CMAKE_CURRENT_LIST_DIR}/tests/layout_prepare_column_test.cpp
            ${CMAKE_CURRENT_LIST_DIR}/tests/layout_time_signature_test.cpp
            ${CMAKE_CURRENT_LIST_DIR}/tests/layout_key_clef_test.cpp
            ${CMAKE_CURRENT_LIST_DIR}/tests/layout_dynamics_test.cpp
            ${CMAKE_CURRENT_LIST_DIR}/tests/layout_marks_test.cpp
            ${CMAKE_CURRENT_LIST_DIR}/tests/layout_faults_test.cpp
    LIBS sonavel_placement)
  set_target_properties(layout_tests PROPERTIES
    RUNTIME_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/tests)
endif()
