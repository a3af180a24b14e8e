# Song and MIDI files: reading a large MIDI file into the song, writing and
# reading the song file.
add_executable(songfiles_bench ${CMAKE_CURRENT_LIST_DIR}/songfiles_bench.cpp)
target_link_libraries(songfiles_bench PRIVATE sonavel_songfiles sonavel_options benchmark::benchmark)
