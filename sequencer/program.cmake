# The sequencer program as headless logic: start-up, the menu, the track, file,
# goto and tempo commands, the event list, step recording and the Midi Mapper
# command, wired to the transport and the edit commands. Included by
# CMakeLists.txt in this folder, after the transport and the edit operations.
add_library(sonavel_reelcord STATIC
  ${CMAKE_CURRENT_LIST_DIR}/program.cpp
  ${CMAKE_CURRENT_LIST_DIR}/menu_model.cpp
  ${CMAKE_CURRENT_LIST_DIR}/track_settings.cpp
  ${CMAKE_CURRENT_LIST_DIR}/track_settings_dialog.cpp
  ${CMAKE_CURRENT_LIST_DIR}/song_commands.cpp
  ${CMAKE_CURRENT_LIST_DIR}/event_list.cpp
  ${CMAKE_CURRENT_LIST_DIR}/event_list_dialog.cpp
  ${CMAKE_CURRENT_LIST_DIR}/event_list_format.cpp
  ${CMAKE_CURRENT_LIST_DIR}/event_list_insert.cpp
  ${CMAKE_CURRENT_LIST_DIR}/step_record.cpp
  ${CMAKE_CURRENT_LIST_DIR}/midi_mapper_command.cpp)
target_link_libraries(sonavel_reelcord PUBLIC sonavel_songfiles sonavel_transport sonavel_edit
                      sonavel_driver_contract sonavel_options)

if(SONAVEL_BUILD_TESTS)
  sonavel_add_test(NAME program_tests
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/program_startup_test.cpp
            ${CMAKE_CURRENT_LIST_DIR}/tests/program_track_test.cpp
            ${CMAKE_CURRENT_LIST_DIR}/tests/program_song_test.cpp
            ${CMAKE_CURRENT_LIST_DIR}/tests/program_event_list_test.cpp
            ${CMAKE_CURRENT_LIST_DIR}/tests/program_step_record_test.cpp
            ${CMAKE_CURRENT_LIST_DIR}/tests/program_edit_test.cpp
            ${CMAKE_SOURCE_DIR}/drivers/tests/driver_rig.cpp
    LIBS sonavel_reelcord)
  sonavel_driver_host(program_tests)
  target_compile_definitions(program_tests PRIVATE
    SONAVEL_DRIVER_BUILD_DIR="${SONAVEL_DRIVER_BUILD_DIR}")
  set_target_properties(program_tests PROPERTIES
    RUNTIME_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/tests)
endif()
