# The sequencer's event list window, event dialog, step-record window and event
# filter dialog as Qt widgets over the program logic. Included by
# CMakeLists.txt in this folder, after the program library.
add_library(sonavel_sequencer_event_views STATIC
  ${CMAKE_CURRENT_LIST_DIR}/event_list_window.cpp
  ${CMAKE_CURRENT_LIST_DIR}/event_dialog_view.cpp
  ${CMAKE_CURRENT_LIST_DIR}/event_filter_view.cpp
  ${CMAKE_CURRENT_LIST_DIR}/step_record_window.cpp
  ${CMAKE_CURRENT_LIST_DIR}/event_views.cpp)
target_link_libraries(sonavel_sequencer_event_views PUBLIC sonavel_reelcord sonavel_support_ui
                      sonavel_options)
set_target_properties(sonavel_sequencer_event_views PROPERTIES AUTOMOC ON)

sonavel_add_test(NAME sequencer_event_views_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/event_views_list_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/tests/event_views_dialog_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/tests/event_views_step_record_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/tests/event_views_filter_test.cpp
          ${CMAKE_SOURCE_DIR}/drivers/tests/driver_rig.cpp
  LIBS sonavel_sequencer_event_views Qt6::Test)
if(SONAVEL_BUILD_TESTS)
  sonavel_driver_host(sequencer_event_views_tests)
  target_compile_definitions(sequencer_event_views_tests PRIVATE
    SONAVEL_DRIVER_BUILD_DIR="${SONAVEL_DRIVER_BUILD_DIR}"
    SONAVEL_EXAMPLES_DIR="${PROJECT_SOURCE_DIR}/examples")
  set_target_properties(sequencer_event_views_tests PROPERTIES
    AUTOMOC ON
    RUNTIME_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/tests)
endif()
