# The decoder's sources are compiled into the target itself so that libFuzzer's coverage
# instrumentation reaches them.
add_executable(fuzz_key_decoder
  ${CMAKE_CURRENT_LIST_DIR}/fuzz_key_decoder.cpp
  ${PROJECT_SOURCE_DIR}/terminal/key_decoder.cpp
  ${PROJECT_SOURCE_DIR}/terminal/cp437.cpp)
target_include_directories(fuzz_key_decoder PRIVATE ${PROJECT_SOURCE_DIR})
target_compile_options(fuzz_key_decoder PRIVATE -fsanitize=fuzzer)
target_link_options(fuzz_key_decoder PRIVATE -fsanitize=fuzzer)
