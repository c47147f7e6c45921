add_executable(renderer_bench ${CMAKE_CURRENT_LIST_DIR}/renderer_bench.cpp)
target_link_libraries(renderer_bench PRIVATE zzqm_terminal benchmark::benchmark)
