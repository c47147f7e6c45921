# The user's terminal as picshow's display, keyboard and mouse.
target_sources(picshow_core PRIVATE ${CMAKE_CURRENT_LIST_DIR}/terminal_display.cpp)
target_link_libraries(picshow_core PUBLIC zzqm_terminal)
