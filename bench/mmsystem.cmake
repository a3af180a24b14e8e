# Real-time timer quality, MIDI send cost and soft synth speed (plain program).
add_executable(timer_bench timer_bench.cpp)
target_link_libraries(timer_bench PRIVATE sonavel_mmsystem sonavel_options)
