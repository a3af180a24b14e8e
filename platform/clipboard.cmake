# The clipboard: the in-process implementation and the clipboard-file name check
# (sonavel_clipboard), and the QClipboard-backed implementation a Qt program
# installs (sonavel_clipboard_qt). Included by CMakeLists.txt in this folder.

add_library(sonavel_clipboard STATIC ${CMAKE_CURRENT_LIST_DIR}/clipboard.cpp)
target_link_libraries(sonavel_clipboard PUBLIC sonavel_options sonavel_files)

find_package(Qt6 REQUIRED COMPONENTS Gui)
add_library(sonavel_clipboard_qt STATIC ${CMAKE_CURRENT_LIST_DIR}/clipboard_qt.cpp)
target_link_libraries(sonavel_clipboard_qt PUBLIC sonavel_clipboard PRIVATE Qt6::Gui)

sonavel_add_test(NAME clipboard_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/clipboard_test.cpp
  LIBS sonavel_clipboard sonavel_clipboard_qt Qt6::Gui)
if(SONAVEL_BUILD_TESTS)
  set_target_properties(clipboard_tests PROPERTIES
    RUNTIME_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/tests)
endif()
