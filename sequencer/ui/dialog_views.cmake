# The sequencer's dialogs as Qt windows over their models, and its ports to the
# small shared dialogs. Included from sequencer/CMakeLists.txt, after the
# program logic (program.cmake).

add_library(sonavel_sequencer_dialog_views STATIC
  ${CMAKE_CURRENT_LIST_DIR}/dialog_view_kit.cpp
  ${CMAKE_CURRENT_LIST_DIR}/track_settings_view.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ask_time_view.cpp
  ${CMAKE_CURRENT_LIST_DIR}/range_dialog_view.cpp
  ${CMAKE_CURRENT_LIST_DIR}/edit_dialog_views.cpp
  ${CMAKE_CURRENT_LIST_DIR}/map_dialog_views.cpp
  ${CMAKE_CURRENT_LIST_DIR}/dialog_ports.cpp
  ${CMAKE_CURRENT_LIST_DIR}/dialog_views.cpp)
target_link_libraries(sonavel_sequencer_dialog_views
  PUBLIC sonavel_reelcord sonavel_edit sonavel_support_small_dialogs)
set_target_properties(sonavel_sequencer_dialog_views PROPERTIES AUTOMOC ON)

sonavel_add_test(NAME sequencer_dialog_views_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/dialog_views_templates_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/tests/dialog_views_behaviour_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/tests/dialog_views_ports_test.cpp
  LIBS sonavel_sequencer_dialog_views sonavel_support_host_ui Qt6::Test)
if(SONAVEL_BUILD_TESTS)
  set_target_properties(sequencer_dialog_views_tests PROPERTIES
    AUTOMOC ON
    RUNTIME_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/tests)
endif()
