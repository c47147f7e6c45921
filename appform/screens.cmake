# The screens: the console device's ANSI driver, the two stored ANSI screens and their
# channel, the palette fades, the text-mode helpers and credits, the review display.
target_sources(appform_core PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/console/ansi_driver.cpp
  ${CMAKE_CURRENT_LIST_DIR}/screens/ansi_screen.cpp
  ${CMAKE_CURRENT_LIST_DIR}/screens/form_screen.cpp
  ${CMAKE_CURRENT_LIST_DIR}/screens/logo_screen.cpp
  ${CMAKE_CURRENT_LIST_DIR}/fades.cpp
  ${CMAKE_CURRENT_LIST_DIR}/text_helpers.cpp
  ${CMAKE_CURRENT_LIST_DIR}/review_display.cpp
)
# The developer's viewer: prints a screen as the emulated console shows it.
add_executable(appform_showscreen ${CMAKE_CURRENT_LIST_DIR}/screens/show_screen_main.cpp)
target_link_libraries(appform_showscreen PRIVATE appform_core)
