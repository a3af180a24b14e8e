# Score playback: Play, Stop, the queue feeder and the play timer, and their
# tests (the real K3_MULTI on the virtual clock).
add_library(sonavel_scoreplay STATIC
  ${CMAKE_CURRENT_LIST_DIR}/playback.cpp
  ${CMAKE_CURRENT_LIST_DIR}/playback_feed.cpp
  ${CMAKE_CURRENT_LIST_DIR}/playback_cursor.cpp)
target_link_libraries(sonavel_scoreplay PUBLIC sonavel_score sonavel_driver_contract)

if(SONAVEL_BUILD_TESTS)
  sonavel_add_test(NAME score_playback_tests
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/score_playback_test.cpp
            ${CMAKE_SOURCE_DIR}/drivers/tests/driver_rig.cpp
    LIBS sonavel_scoreplay)
  sonavel_driver_host(score_playback_tests)
  target_compile_definitions(score_playback_tests PRIVATE
    SONAVEL_DRIVER_BUILD_DIR="${SONAVEL_DRIVER_BUILD_DIR}")
  set_target_properties(score_playback_tests PROPERTIES
    RUNTIME_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/tests)
endif()
