# The sequencer's main window: the controls, the menu bar, the track list, the
# transport pictures, the kit's own button pictures and the reel animation, as
# Qt widgets over the program logic. Included by CMakeLists.txt in the folder
# above.
find_package(Qt6 REQUIRED COMPONENTS Widgets Test)

add_library(sonavel_sequencer_main_window STATIC
  ${CMAKE_CURRENT_LIST_DIR}/main_window.cpp
  ${CMAKE_CURRENT_LIST_DIR}/main_window_controls.cpp
  ${CMAKE_CURRENT_LIST_DIR}/main_window_layout.cpp
  ${CMAKE_CURRENT_LIST_DIR}/main_window_menu.cpp
  ${CMAKE_CURRENT_LIST_DIR}/main_window_tips.cpp
  ${CMAKE_CURRENT_LIST_DIR}/track_list_view.cpp
  ${CMAKE_CURRENT_LIST_DIR}/transport_artwork.cpp)
target_link_libraries(sonavel_sequencer_main_window PUBLIC sonavel_reelcord sonavel_support_ui
                      sonavel_support_file_dialogs Qt6::Widgets sonavel_options)
set_target_properties(sonavel_sequencer_main_window PROPERTIES AUTOMOC ON)

if(SONAVEL_BUILD_TESTS)
  sonavel_add_test(NAME reelcrd3_window_tests
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/main_window_startup_test.cpp
            ${CMAKE_CURRENT_LIST_DIR}/tests/main_window_song_test.cpp
            ${CMAKE_CURRENT_LIST_DIR}/tests/main_window_input_test.cpp
            ${CMAKE_CURRENT_LIST_DIR}/tests/main_window_layout_test.cpp
            ${CMAKE_CURRENT_LIST_DIR}/tests/main_window_desktop_test.cpp
            ${CMAKE_SOURCE_DIR}/drivers/tests/driver_rig.cpp
    LIBS sonavel_sequencer_main_window sonavel_support_host_ui Qt6::Test)
  sonavel_driver_host(reelcrd3_window_tests)
  target_compile_definitions(reelcrd3_window_tests PRIVATE
    SONAVEL_DRIVER_BUILD_DIR="${SONAVEL_DRIVER_BUILD_DIR}"
    SONAVEL_EXAMPLES_DIR="${CMAKE_SOURCE_DIR}/examples")
  set_target_properties(reelcrd3_window_tests PROPERTIES
    AUTOMOC ON
    RUNTIME_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/tests)
endif()
