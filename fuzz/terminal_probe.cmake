# The picture probe's answer parser over arbitrary bytes; its source is compiled into the
# target so that libFuzzer's coverage instrumentation reaches it.
add_executable(fuzz_picture_probe
  ${CMAKE_CURRENT_LIST_DIR}/fuzz_picture_probe.cpp
  ${PROJECT_SOURCE_DIR}/terminal/picture_probe.cpp)
target_include_directories(fuzz_picture_probe PRIVATE ${PROJECT_SOURCE_DIR})
target_compile_options(fuzz_picture_probe PRIVATE -fsanitize=fuzzer)
target_link_options(fuzz_picture_probe PRIVATE -fsanitize=fuzzer)
