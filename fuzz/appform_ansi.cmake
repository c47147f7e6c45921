# The console device's ANSI driver over arbitrary byte streams. The driver's source is
# compiled into the target so that libFuzzer's coverage reaches it.
add_executable(fuzz_ansi_driver
  ${CMAKE_CURRENT_LIST_DIR}/fuzz_ansi_driver.cpp
  ${PROJECT_SOURCE_DIR}/appform/console/ansi_driver.cpp)
target_include_directories(fuzz_ansi_driver PRIVATE ${PROJECT_SOURCE_DIR})
target_link_libraries(fuzz_ansi_driver PRIVATE appform_core)
target_compile_options(fuzz_ansi_driver PRIVATE -fsanitize=fuzzer)
target_link_options(fuzz_ansi_driver PRIVATE -fsanitize=fuzzer)
