# K3_MULTI's timing on the real-time clock: lateness of each send and the timer
# thread's processor time (Google Benchmark, one run).
add_executable(driver_timing_bench driver_timing_bench.cpp)
target_link_libraries(driver_timing_bench PRIVATE benchmark::benchmark sonavel_options)
target_compile_definitions(driver_timing_bench PRIVATE
  SONAVEL_DRIVER_BUILD_DIR="${SONAVEL_DRIVER_BUILD_DIR}")
sonavel_driver_host(driver_timing_bench)
