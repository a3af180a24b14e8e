# The paged record store: page access through the song store, and the long
# randomized model run.
add_executable(store_bench ${CMAKE_CURRENT_LIST_DIR}/store_bench.cpp)
target_link_libraries(store_bench PRIVATE sonavel_store sonavel_options benchmark::benchmark)
