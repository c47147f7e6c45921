# The host over the real terminal, built on the terminal library.
target_sources(appform_core PRIVATE ${CMAKE_CURRENT_LIST_DIR}/tty_host.cpp)
target_link_libraries(appform_core PUBLIC zzqm_terminal)
