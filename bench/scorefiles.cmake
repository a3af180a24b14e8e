# Score files: writing and reading a large generated score.
add_executable(scorefiles_bench ${CMAKE_CURRENT_LIST_DIR}/scorefiles_bench.cpp)
target_link_libraries(scorefiles_bench PRIVATE sonavel_scorefiles sonavel_options
  benchmark::benchmark)
