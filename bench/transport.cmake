# The sequencer's transport: a million-event song fed through K3_MULTI on the
# virtual clock (events per second, resident memory), and the program thread's
# processor time while a dense song plays on the real clock.
add_executable(transport_bench ${CMAKE_CURRENT_LIST_DIR}/transport_bench.cpp)
target_link_libraries(transport_bench PRIVATE sonavel_transport benchmark::benchmark
                      sonavel_options)
target_compile_definitions(transport_bench PRIVATE
  SONAVEL_DRIVER_BUILD_DIR="${SONAVEL_DRIVER_BUILD_DIR}")
sonavel_driver_host(transport_bench)
