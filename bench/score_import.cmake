# Importing a large generated standard MIDI file into a score.
add_executable(score_import_bench ${CMAKE_CURRENT_LIST_DIR}/score_import_bench.cpp)
target_link_libraries(score_import_bench PRIVATE sonavel_score_import sonavel_options
  benchmark::benchmark)
