# reelcrd3 end to end: the program with all of its windows as the desktop
# program wires them (main window, event list, dialogs, open and save dialogs,
# small shared dialogs), driven through the real widgets on the offscreen
# platform with the real driver on the virtual clock. Included by
# CMakeLists.txt in the folder above, after the other windows.
sonavel_add_test(NAME reelcrd3_flow_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/reelcrd3_flow_test.cpp
          ${PROJECT_SOURCE_DIR}/drivers/tests/driver_rig.cpp
  LIBS sonavel_sequencer_main_window sonavel_sequencer_dialog_views
       sonavel_sequencer_event_views sonavel_support_host_ui
       sonavel_support_small_dialogs Qt6::Test)
if(SONAVEL_BUILD_TESTS)
  sonavel_driver_host(reelcrd3_flow_tests)
  target_compile_definitions(reelcrd3_flow_tests PRIVATE
    SONAVEL_DRIVER_BUILD_DIR="${SONAVEL_DRIVER_BUILD_DIR}"
    SONAVEL_SCORE_TEST_DATA="${PROJECT_SOURCE_DIR}/notation/score/import/tests/data"
    SONAVEL_TEST_MANUAL_DIR="${PROJECT_SOURCE_DIR}/docs/manual")
  set_target_properties(reelcrd3_flow_tests PROPERTIES
    AUTOMOC ON
    RUNTIME_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/tests)
endif()
