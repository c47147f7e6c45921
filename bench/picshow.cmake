add_executable(pcx_decode_bench ${CMAKE_CURRENT_LIST_DIR}/pcx_decode_bench.cpp)
target_link_libraries(pcx_decode_bench PRIVATE picshow_core benchmark::benchmark)
