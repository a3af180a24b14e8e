# The open and save dialogs and the kit's button pictures. Included from
# support/CMakeLists.txt (after ui.cmake); their tests run them through the
# host's file-choice port (host.cmake).

find_package(Qt6 REQUIRED COMPONENTS Widgets Test)

add_library(sonavel_support_file_dialogs STATIC
  ${CMAKE_CURRENT_LIST_DIR}/file_dialog.cpp
  ${CMAKE_CURRENT_LIST_DIR}/file_dialog_names.cpp
  ${CMAKE_CURRENT_LIST_DIR}/kit_artwork.cpp)
target_link_libraries(sonavel_support_file_dialogs PUBLIC sonavel_support_ui Qt6::Widgets)
set_target_properties(sonavel_support_file_dialogs PROPERTIES AUTOMOC ON)

sonavel_add_test(NAME support_file_dialog_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/tests/file_dialog_qt_env.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/file_dialog_names_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/file_dialog_window_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/qt_file_choice_port_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/file_dialog_artwork_test.cpp
  LIBS sonavel_support_host_ui Qt6::Test)
if(SONAVEL_BUILD_TESTS)
  set_target_properties(support_file_dialog_tests PROPERTIES
    AUTOMOC ON
    RUNTIME_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/ui/tests)
endif()
