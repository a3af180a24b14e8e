# The support library's small shared dialogs as Qt windows (fader, progress
# meter, sync choice, prompt, About box, MIDI mapper editor), with their rules
# kept apart from the widgets. Included from support/CMakeLists.txt, after the
# kit (ui.cmake).

add_library(sonavel_support_small_dialogs STATIC
  ${CMAKE_CURRENT_LIST_DIR}/small_dialog_rules.cpp
  ${CMAKE_CURRENT_LIST_DIR}/mapper_file.cpp
  ${CMAKE_CURRENT_LIST_DIR}/fader_box.cpp
  ${CMAKE_CURRENT_LIST_DIR}/meter_box.cpp
  ${CMAKE_CURRENT_LIST_DIR}/sync_dialog.cpp
  ${CMAKE_CURRENT_LIST_DIR}/prompt_dialog.cpp
  ${CMAKE_CURRENT_LIST_DIR}/about_box.cpp
  ${CMAKE_CURRENT_LIST_DIR}/mapper_editor.cpp
  ${CMAKE_CURRENT_LIST_DIR}/small_dialogs.cpp)
target_link_libraries(sonavel_support_small_dialogs
  PUBLIC sonavel_support_ui sonavel_mmsystem
  PRIVATE sonavel_safe_save)
set_target_properties(sonavel_support_small_dialogs PROPERTIES AUTOMOC ON)

sonavel_add_test(NAME support_small_dialogs_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/small_dialogs_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/tests/small_dialogs_mapper_test.cpp
  LIBS sonavel_support_small_dialogs Qt6::Test)
if(SONAVEL_BUILD_TESTS)
  set_target_properties(support_small_dialogs_tests PROPERTIES
    AUTOMOC ON
    RUNTIME_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/ui/tests)
endif()
