target_sources(zzqm_terminal PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/capabilities.cpp
  ${CMAKE_CURRENT_LIST_DIR}/cp437.cpp
  ${CMAKE_CURRENT_LIST_DIR}/key_decoder.cpp
  ${CMAKE_CURRENT_LIST_DIR}/renderer.cpp
  ${CMAKE_CURRENT_LIST_DIR}/terminfo.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tty.cpp
)
# The terminfo database, read for the capability decision (terminfo.cpp alone includes it).
find_package(PkgConfig REQUIRED)
pkg_check_modules(TINFO REQUIRED IMPORTED_TARGET tinfo)
target_link_libraries(zzqm_terminal PRIVATE PkgConfig::TINFO)
