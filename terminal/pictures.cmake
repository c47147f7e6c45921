# Pictures on the terminal: the capability probe and the sixel, kitty and block-symbol encoders.
find_package(PkgConfig REQUIRED)
pkg_check_modules(CHAFA REQUIRED IMPORTED_TARGET chafa glib-2.0)
# zlib deflates the kitty graphics payload.
find_package(ZLIB REQUIRED)
target_sources(zzqm_terminal PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/picture_image.cpp
  ${CMAKE_CURRENT_LIST_DIR}/picture_probe.cpp
  ${CMAKE_CURRENT_LIST_DIR}/sixel_encoder.cpp
  ${CMAKE_CURRENT_LIST_DIR}/kitty_encoder.cpp
  ${CMAKE_CURRENT_LIST_DIR}/symbol_picture.cpp)
target_link_libraries(zzqm_terminal PUBLIC PkgConfig::CHAFA PRIVATE ZLIB::ZLIB)
