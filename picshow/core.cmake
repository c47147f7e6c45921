# picshow's program logic and its emulated Super VGA PC.
target_sources(picshow_core PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/platform/svga_pc.cpp
  ${CMAKE_CURRENT_LIST_DIR}/platform/pc_bus.cpp
  ${CMAKE_CURRENT_LIST_DIR}/svga_setup.cpp
  ${CMAKE_CURRENT_LIST_DIR}/find_picture.cpp
  ${CMAKE_CURRENT_LIST_DIR}/pcx_planar.cpp
  ${CMAKE_CURRENT_LIST_DIR}/key_mouse_wait.cpp
  ${CMAKE_CURRENT_LIST_DIR}/text_mode_return.cpp
  ${CMAKE_CURRENT_LIST_DIR}/program_flow.cpp
  ${CMAKE_CURRENT_LIST_DIR}/embedded_picture.cpp)

# Decodes a PCX file (or the embedded one) into the planes of an emulated 800 x 600
# 16-colour display and writes the pixels' colour numbers as raw bytes: the end-to-end
# check compares them with an independent decoder.
add_executable(picshow_planes_dump ${CMAKE_CURRENT_LIST_DIR}/tools/planes_dump.cpp)
target_link_libraries(picshow_planes_dump PRIVATE picshow_core)
# The VGA colour facts the Super VGA PC uses.
target_link_libraries(picshow_core PUBLIC zzqm_vga)
