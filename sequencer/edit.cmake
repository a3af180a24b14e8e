# The Edit menu: range selection, the editing operations, their dialogs as
# models, and the sequencer's clipboard files. Included by CMakeLists.txt in
# this folder.
add_library(sonavel_edit STATIC
  ${CMAKE_CURRENT_LIST_DIR}/clipboard_file.cpp
  ${CMAKE_CURRENT_LIST_DIR}/clipboard_file_reader.cpp
  ${CMAKE_CURRENT_LIST_DIR}/edit_range.cpp
  ${CMAKE_CURRENT_LIST_DIR}/edit_walk.cpp
  ${CMAKE_CURRENT_LIST_DIR}/edit_cut_copy.cpp
  ${CMAKE_CURRENT_LIST_DIR}/edit_change.cpp
  ${CMAKE_CURRENT_LIST_DIR}/edit_quantize.cpp
  ${CMAKE_CURRENT_LIST_DIR}/edit_paste.cpp
  ${CMAKE_CURRENT_LIST_DIR}/edit_dialogs.cpp
  ${CMAKE_CURRENT_LIST_DIR}/edit_commands.cpp
  ${CMAKE_CURRENT_LIST_DIR}/range_dialog.cpp)
target_link_libraries(sonavel_edit PUBLIC sonavel_songfiles sonavel_clipboard sonavel_options)

if(SONAVEL_BUILD_TESTS)
  sonavel_add_test(NAME edit_tests
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/edit_selection_test.cpp
            ${CMAKE_CURRENT_LIST_DIR}/tests/edit_change_test.cpp
            ${CMAKE_CURRENT_LIST_DIR}/tests/edit_quantize_test.cpp
            ${CMAKE_CURRENT_LIST_DIR}/tests/edit_cut_copy_paste_test.cpp
            ${CMAKE_CURRENT_LIST_DIR}/tests/edit_dialogs_test.cpp
            ${CMAKE_CURRENT_LIST_DIR}/tests/edit_commands_test.cpp
            ${CMAKE_CURRENT_LIST_DIR}/tests/clipboard_file_test.cpp
    LIBS sonavel_edit)
  set_target_properties(edit_tests PROPERTIES
    RUNTIME_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/tests)
endif()
