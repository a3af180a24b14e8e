# The open and save dialogs, the kit's button pictures, and the adapters that put
# the dialogs behind the sequencer's and the notation program's file ports.
# Included from support/CMakeLists.txt (after ui.cmake).

find_package(Qt6 REQUIRED COMPONENTS Widgets Test)

add_library(sonavel_support_file_dialogs STATIC
  ${CMAKE_CURRENT_LIST_DIR}/file_dialog.cpp
  ${CMAKE_CURRENT_LIST_DIR}/file_dialog_names.cpp
  ${CMAKE_CURRENT_LIST_DIR}/kit_artwork.cpp)
target_link_libraries(sonavel_support_file_dialogs PUBLIC sonavel_support_ui Qt6::Widgets)
set_target_properties(sonavel_support_file_dialogs PROPERTIES AUTOMOC ON)

# The port adapters only need the ports' headers; sonavel_score (defined later,
# under notation/) brings the include settings of the score headers.
add_library(sonavel_file_dialog_ports STATIC ${CMAKE_CURRENT_LIST_DIR}/file_dialog_ports.cpp)
target_link_libraries(sonavel_file_dialog_ports PUBLIC sonavel_support_file_dialogs sonavel_score)

sonavel_add_test(NAME support_file_dialog_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/tests/file_dialog_qt_env.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/file_dialog_names_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/file_dialog_window_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/file_dialog_ports_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/file_dialog_artwork_test.cpp
  LIBS sonavel_file_dialog_ports Qt6::Test)
if(TARGET support_file_dialog_tests)
  set_target_properties(support_file_dialog_tests PROPERTIES
    AUTOMOC ON
    RUNTIME_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/ui/tests)
endif()
