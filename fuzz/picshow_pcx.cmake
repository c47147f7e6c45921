# picshow's planar PCX decoder over arbitrary files. The decoder and the emulated PC are
# compiled into the target so that libFuzzer's coverage reaches them.
add_executable(fuzz_pcx_planar
  ${CMAKE_CURRENT_LIST_DIR}/fuzz_pcx_planar.cpp
  ${PROJECT_SOURCE_DIR}/picshow/pcx_planar.cpp
  ${PROJECT_SOURCE_DIR}/picshow/platform/svga_pc.cpp
  ${PROJECT_SOURCE_DIR}/picshow/platform/pc_bus.cpp)
target_include_directories(fuzz_pcx_planar PRIVATE ${PROJECT_SOURCE_DIR})
target_compile_options(fuzz_pcx_planar PRIVATE -fsanitize=fuzzer)
target_link_options(fuzz_pcx_planar PRIVATE -fsanitize=fuzzer)
