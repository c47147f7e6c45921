# Encode time and bytes of the embedded picture for sixel, kitty and block symbols, our sixel
# beside libsixel's and libchafa's.
find_package(PkgConfig REQUIRED)
pkg_check_modules(LIBSIXEL REQUIRED IMPORTED_TARGET libsixel)
add_executable(picture_encoders_bench ${CMAKE_CURRENT_LIST_DIR}/picture_encoders_bench.cpp)
target_link_libraries(picture_encoders_bench PRIVATE picshow_core benchmark::benchmark PkgConfig::LIBSIXEL)
