# Frames of appform's real form screen through the terminal renderer.
add_executable(form_frames_bench ${CMAKE_CURRENT_LIST_DIR}/form_frames_bench.cpp)
target_link_libraries(form_frames_bench PRIVATE appform_core benchmark::benchmark)
