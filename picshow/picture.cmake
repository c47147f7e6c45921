# picshow's picture and its place in the program's data.
#
# Two host tools run at build time: picshow_make_picture draws the guild's picture
# into a PCX file, and picshow_embed writes data_image.cpp, the program's DataImage:
# its identification bytes (picture/ident.bin), then the container with the picture.
# PICSHOW_PICTURE=<path> embeds that PCX file instead of ours.

add_library(picshow_picture_tools STATIC
  ${CMAKE_CURRENT_LIST_DIR}/picture/pcx_writer.cpp
  ${CMAKE_CURRENT_LIST_DIR}/picture/container.cpp
  ${CMAKE_CURRENT_LIST_DIR}/picture/art.cpp)
target_include_directories(picshow_picture_tools PUBLIC ${PROJECT_SOURCE_DIR})

add_executable(picshow_make_picture ${CMAKE_CURRENT_LIST_DIR}/picture/make_picture.cpp)
target_link_libraries(picshow_make_picture PRIVATE picshow_picture_tools)
add_executable(picshow_embed ${CMAKE_CURRENT_LIST_DIR}/picture/embed.cpp)
target_link_libraries(picshow_embed PRIVATE picshow_picture_tools)

set(picshow_picture_dir ${CMAKE_CURRENT_BINARY_DIR}/picture)
set(picshow_ident ${CMAKE_CURRENT_LIST_DIR}/picture/ident.bin)
if(PICSHOW_PICTURE)
  get_filename_component(picshow_pcx "${PICSHOW_PICTURE}" ABSOLUTE BASE_DIR ${CMAKE_BINARY_DIR})
  if(NOT EXISTS "${picshow_pcx}" OR IS_DIRECTORY "${picshow_pcx}")
    message(FATAL_ERROR "PICSHOW_PICTURE: no such file: ${picshow_pcx}")
  endif()
  file(SIZE "${picshow_pcx}" picshow_pcx_size)
  if(picshow_pcx_size LESS 128)
    message(FATAL_ERROR "PICSHOW_PICTURE: ${picshow_pcx} has ${picshow_pcx_size} bytes, "
                        "less than the 128 bytes of a PCX header")
  endif()
  message(STATUS "picshow embeds ${picshow_pcx}")
else()
  set(picshow_pcx ${picshow_picture_dir}/zzqm.pcx)
  add_custom_command(
    OUTPUT ${picshow_pcx}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${picshow_picture_dir}
    COMMAND picshow_make_picture ${picshow_pcx}
    DEPENDS picshow_make_picture
    COMMENT "Drawing picshow's picture"
    VERBATIM)
  # Lets the tests compare the embedded picture with the one the drawing code makes.
  target_compile_definitions(picshow_picture_tools INTERFACE PICSHOW_EMBEDS_GUILD_PICTURE=1)
endif()

add_custom_command(
  OUTPUT ${picshow_picture_dir}/data_image.cpp
  COMMAND ${CMAKE_COMMAND} -E make_directory ${picshow_picture_dir}
  COMMAND picshow_embed ${picshow_ident} ${picshow_pcx} ${picshow_picture_dir}/data_image.cpp
  DEPENDS picshow_embed ${picshow_ident} ${picshow_pcx}
  COMMENT "Placing the picture in picshow's data"
  VERBATIM)
target_sources(picshow_core PRIVATE ${picshow_picture_dir}/data_image.cpp)
# The tools' code (writer, container, drawing) is linked for the tests; the program
# itself uses none of it, so none of it ends up in picshow.
target_link_libraries(picshow_core PUBLIC picshow_picture_tools)
