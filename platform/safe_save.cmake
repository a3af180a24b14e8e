# Saving a file through a new file beside it and a rename, so a failed save
# never loses the old file (sonavel_safe_save), and its test. Included by
# CMakeLists.txt in this folder.

add_library(sonavel_safe_save STATIC ${CMAKE_CURRENT_LIST_DIR}/safe_save.cpp)
target_link_libraries(sonavel_safe_save PUBLIC sonavel_options sonavel_files)

sonavel_add_test(NAME safe_save_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/safe_save_test.cpp
  LIBS sonavel_safe_save)
if(SONAVEL_BUILD_TESTS)
  set_target_properties(safe_save_tests PROPERTIES
    RUNTIME_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/tests)
endif()
