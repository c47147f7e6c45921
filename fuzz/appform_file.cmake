# The application file reader over arbitrary bytes. The reader's source is compiled into
# the target so that libFuzzer's coverage reaches it; the rest of appform comes from the
# library.
add_executable(fuzz_application_file
  ${CMAKE_CURRENT_LIST_DIR}/fuzz_application_file.cpp
  ${PROJECT_SOURCE_DIR}/appform/application_file.cpp)
target_include_directories(fuzz_application_file PRIVATE ${PROJECT_SOURCE_DIR})
target_link_libraries(fuzz_application_file PRIVATE appform_core)
target_compile_options(fuzz_application_file PRIVATE -fsanitize=fuzzer)
target_link_options(fuzz_application_file PRIVATE -fsanitize=fuzzer)
