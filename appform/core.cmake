# The emulated text-mode PC and the program's spine: direct console, record and form
# entry, the application file and the program flow.
target_sources(appform_core PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/console/text_pc.cpp
  ${CMAKE_CURRENT_LIST_DIR}/console/dos_files.cpp
  ${CMAKE_CURRENT_LIST_DIR}/console/direct_console.cpp
  ${CMAKE_CURRENT_LIST_DIR}/application_record.cpp
  ${CMAKE_CURRENT_LIST_DIR}/form_entry.cpp
  ${CMAKE_CURRENT_LIST_DIR}/application_file.cpp
  ${CMAKE_CURRENT_LIST_DIR}/program_flow.cpp
  ${CMAKE_CURRENT_LIST_DIR}/stdin_host.cpp
)
# The VGA colour facts the text-mode PC and the screens use.
target_link_libraries(appform_core PUBLIC zzqm_vga)
