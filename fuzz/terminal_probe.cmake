# The picture probe's answer parser, the decision made from the answers and the late-answer
# filter over arbitrary bytes; their sources are compiled into the target so that libFuzzer's
# coverage instrumentation reaches them.
add_executable(fuzz_picture_probe
  ${CMAKE_CURRENT_LIST_DIR}/fuzz_picture_probe.cpp
  ${PROJECT_SOURCE_DIR}/terminal/picture_probe.cpp
  ${PROJECT_SOURCE_DIR}/terminal/capabilities.cpp
  ${PROJECT_SOURCE_DIR}/terminal/picture_image.cpp
  ${PROJECT_SOURCE_DIR}/terminal/terminfo.cpp
  ${PROJECT_SOURCE_DIR}/terminal/tty.cpp)
target_include_directories(fuzz_picture_probe PRIVATE ${PROJECT_SOURCE_DIR})
target_compile_options(fuzz_picture_probe PRIVATE -fsanitize=fuzzer)
target_link_options(fuzz_picture_probe PRIVATE -fsanitize=fuzzer)
target_link_libraries(fuzz_picture_probe PRIVATE tinfo)
