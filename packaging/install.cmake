# Install rules and the Debian package.
#
#   cmake --install BUILD --prefix DIR     bin/appform, bin/picshow, their man pages and
#                                          share/doc/zzqm-kit/ (README, copyright, changelog)
#   cpack -G DEB (in BUILD)                zzqm-kit_<version>_amd64.deb, installed under /usr

include(GNUInstallDirs)

set(ZZQM_PACKAGE zzqm-kit)
set(ZZQM_PACKAGE_MAINTAINER "zzQM kit developers <kit@zzqm.org>"
    CACHE STRING "Maintainer named in the Debian package and its changelog")
set(CMAKE_INSTALL_DOCDIR ${CMAKE_INSTALL_DATAROOTDIR}/doc/${ZZQM_PACKAGE})
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

find_program(ZZQM_GZIP gzip REQUIRED)
set(zzqm_packaging_dir ${CMAKE_BINARY_DIR}/packaging)

# Compresses SOURCE into OUTPUT with gzip -9n (no name or time stamp inside, so the same
# input always gives the same bytes), as Debian installs man pages and changelogs.
function(zzqm_gzip source output)
  add_custom_command(
    OUTPUT ${output}
    COMMAND ${ZZQM_GZIP} -9nc ${source} > ${output}
    DEPENDS ${source}
    COMMENT "Compressing ${output}"
    VERBATIM)
endfunction()

# Man pages, written in roff in docs/man.
set(zzqm_man_pages)
foreach(page appform.1 picshow.1)
  zzqm_gzip(${PROJECT_SOURCE_DIR}/docs/man/${page} ${zzqm_packaging_dir}/${page}.gz)
  list(APPEND zzqm_man_pages ${zzqm_packaging_dir}/${page}.gz)
endforeach()

# The README's part for users: its title, then from the description of the kit (below the
# developer's opening commands) to the section on how the code is laid out, without how to
# build and install it, the screenshots (pictures in the source tree, not installed), the
# terminals' test table, the picture's build and the web edition (for developers), and the
# licence section.
file(READ ${PROJECT_SOURCE_DIR}/README.md zzqm_readme_source)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/README.md)
string(FIND "${zzqm_readme_source}" "\n" zzqm_title_end)
string(SUBSTRING "${zzqm_readme_source}" 0 ${zzqm_title_end} zzqm_title)
string(FIND "${zzqm_readme_source}" "\nThe kit is two programs" zzqm_user_start)
string(FIND "${zzqm_readme_source}" "\n## How the code is laid out" zzqm_user_end)
string(FIND "${zzqm_readme_source}" "\n## Licence" zzqm_licence_start)
if(zzqm_user_start LESS 0 OR zzqm_user_end LESS zzqm_user_start OR zzqm_licence_start LESS 0)
  message(FATAL_ERROR "README.md: the user part (\"The kit is two programs\" to \"## How the code is "
                      "laid out\") or the \"## Licence\" section is missing")
endif()
math(EXPR zzqm_user_length "${zzqm_user_end} - ${zzqm_user_start}")
string(SUBSTRING "${zzqm_readme_source}" ${zzqm_user_start} ${zzqm_user_length} zzqm_user_part)
string(SUBSTRING "${zzqm_readme_source}" ${zzqm_licence_start} -1 zzqm_licence_part)
set(zzqm_readme "${zzqm_title}\n${zzqm_user_part}\n${zzqm_licence_part}")
foreach(section "## Install" "## Screenshots" "### Terminals verified" "## The picture")
  string(REGEX REPLACE "\n${section}\n[^#]*" "\n" zzqm_readme "${zzqm_readme}")
endforeach()
# The web edition is built and served from the source tree: its section goes whole, up to the
# next section (its addresses hold a "#", so no pattern that stops at one would do).
string(FIND "${zzqm_readme}" "\n## The web edition\n" zzqm_web_start)
if(zzqm_web_start GREATER_EQUAL 0)
  string(SUBSTRING "${zzqm_readme}" 0 ${zzqm_web_start} zzqm_before_web)
  math(EXPR zzqm_web_body "${zzqm_web_start} + 1")
  string(SUBSTRING "${zzqm_readme}" ${zzqm_web_body} -1 zzqm_web_rest)
  string(FIND "${zzqm_web_rest}" "\n## " zzqm_web_end)
  if(zzqm_web_end LESS 0)
    set(zzqm_readme "${zzqm_before_web}\n")
  else()
    string(SUBSTRING "${zzqm_web_rest}" ${zzqm_web_end} -1 zzqm_after_web)
    set(zzqm_readme "${zzqm_before_web}${zzqm_after_web}")
  endif()
endif()
file(WRITE ${zzqm_packaging_dir}/README.md "${zzqm_readme}")

# The changelog, in Debian's format, carries the project's version.
configure_file(${PROJECT_SOURCE_DIR}/packaging/changelog.in ${zzqm_packaging_dir}/changelog @ONLY)
zzqm_gzip(${zzqm_packaging_dir}/changelog ${zzqm_packaging_dir}/changelog.gz)

add_custom_target(zzqm_docs ALL DEPENDS ${zzqm_man_pages} ${zzqm_packaging_dir}/changelog.gz)

install(TARGETS appform picshow RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${zzqm_man_pages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES
  ${zzqm_packaging_dir}/README.md
  ${PROJECT_SOURCE_DIR}/packaging/copyright
  ${zzqm_packaging_dir}/changelog.gz
  DESTINATION ${CMAKE_INSTALL_DOCDIR})

# The Debian package.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ${ZZQM_PACKAGE})
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_CONTACT "${ZZQM_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${ZZQM_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
file(READ ${PROJECT_SOURCE_DIR}/packaging/description zzqm_description)
string(STRIP "${zzqm_description}" zzqm_description)
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "${zzqm_description}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "membership-application kit of the zzQM art group for the terminal")
set(CPACK_THREADS 0)
# A source package (cpack --config CPackSourceConfig.cmake) holds the tree without the
# version control data and the build directories.
set(CPACK_SOURCE_GENERATOR TGZ)
# Regular expressions without backslashes: CPack writes them into its configuration file,
# where an escaped dot would be read again as an invalid escape sequence.
set(CPACK_SOURCE_IGNORE_FILES "/[.]git" "/build[^/]*/" "/tmp/")
include(CPack)
