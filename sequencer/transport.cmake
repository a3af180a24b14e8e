# The transport: play and record through the MIDI driver, the incoming-event
# filter, and their tests (the real K3_MULTI on the virtual clock).
add_library(sonavel_transport STATIC
  ${CMAKE_CURRENT_LIST_DIR}/transport.cpp
  ${CMAKE_CURRENT_LIST_DIR}/transport_feed.cpp
  ${CMAKE_CURRENT_LIST_DIR}/record_take.cpp
  ${CMAKE_CURRENT_LIST_DIR}/event_filter.cpp)
target_link_libraries(sonavel_transport PUBLIC sonavel_songfiles sonavel_driver_contract
                      sonavel_options)

if(SONAVEL_BUILD_TESTS)
  sonavel_add_test(NAME transport_tests
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/transport_test_rig.cpp
            ${CMAKE_CURRENT_LIST_DIR}/tests/transport_feed_test.cpp
            ${CMAKE_CURRENT_LIST_DIR}/tests/transport_record_test.cpp
            ${CMAKE_CURRENT_LIST_DIR}/tests/transport_commands_test.cpp
            ${CMAKE_CURRENT_LIST_DIR}/tests/transport_play_tool_test.cpp
            ${CMAKE_SOURCE_DIR}/drivers/tests/driver_rig.cpp
    LIBS sonavel_transport)
  sonavel_driver_host(transport_tests)
  # The play tool's tests run the built `sonavel play`.
  target_compile_definitions(transport_tests PRIVATE
    SONAVEL_DRIVER_BUILD_DIR="${SONAVEL_DRIVER_BUILD_DIR}"
    SONAVEL_TOOL="$<TARGET_FILE:sonavel>" SONAVEL_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
  add_dependencies(transport_tests sonavel)
  set_target_properties(transport_tests PROPERTIES
    RUNTIME_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/tests)
endif()
