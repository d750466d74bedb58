# The Debian package: everything the install rules put under the prefix, under /usr, with what a
# distribution asks of a package beside it (lintian checks it, tests/examples/package_test.py):
# the licence as usr/share/doc/patchhost/copyright, a Debian changelog written from
# CHANGELOG.md, the manual page, and maintainer scripts that tell systemd of the unit.
#   cpack --config build/CPackConfig.cmake -G DEB   (in the build folder: cpack -G DEB)
include(${CMAKE_CURRENT_LIST_DIR}/DebianChangelog.cmake)

# Whoever ships the package puts their own address here; the default is a placeholder of a
# valid form (example.org names no one).
set(PM_PACKAGE_CONTACT "patchhost maintainers <maintainers@patchhost.example.org>"
    CACHE STRING "The Debian package's maintainer: Name <address>")

set(pm_debian ${PROJECT_BINARY_DIR}/debian)
find_program(PM_GZIP gzip REQUIRED)

# The changelog, compressed as Debian's tools do (no name, no time stamp in the header).
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/CHANGELOG.md
                                                              ${PROJECT_SOURCE_DIR}/LICENSE)
pm_debian_changelog(${PROJECT_SOURCE_DIR}/CHANGELOG.md ${pm_debian}/changelog ${PROJECT_VERSION}
                    "${PM_PACKAGE_CONTACT}" PM_PACKAGE_VERSION)
execute_process(COMMAND ${PM_GZIP} -9nf ${pm_debian}/changelog COMMAND_ERROR_IS_FATAL ANY)

# The licence in Debian's copyright format: its text from "Permission" on, each line indented,
# an empty line as " .".
file(READ ${PROJECT_SOURCE_DIR}/LICENSE pm_license)
string(FIND "${pm_license}" "Permission" pm_license_start)
string(SUBSTRING "${pm_license}" ${pm_license_start} -1 pm_license)
string(STRIP "${pm_license}" pm_license)
string(REGEX REPLACE "\n\n" "\n.\n" pm_license "${pm_license}")
string(REGEX REPLACE "\n" "\n " PM_LICENSE_TEXT " ${pm_license}")
configure_file(${CMAKE_CURRENT_LIST_DIR}/debian/copyright.in ${pm_debian}/copyright @ONLY)

install(FILES ${pm_debian}/copyright ${pm_debian}/changelog.gz DESTINATION ${PM_INSTALL_DOCDIR})
# What lintian is told to let pass, each line with a comment above it that says why (the package
# test checks both); none at present.
if(EXISTS ${CMAKE_CURRENT_LIST_DIR}/debian/lintian-overrides)
  install(FILES ${CMAKE_CURRENT_LIST_DIR}/debian/lintian-overrides
          DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides RENAME patchhost)
endif()

# The manual page, from the program the build makes of the option and command tables.
add_custom_command(OUTPUT ${pm_debian}/patchhost.1.gz
  COMMAND patchhost_manual ${pm_debian}/patchhost.1
  COMMAND ${PM_GZIP} -9nf ${pm_debian}/patchhost.1
  DEPENDS patchhost_manual
  COMMENT "Writing the manual page patchhost.1")
add_custom_target(patchhost_manual_page ALL DEPENDS ${pm_debian}/patchhost.1.gz)
install(FILES ${pm_debian}/patchhost.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

set(CPACK_PACKAGE_NAME patchhost)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_DEBIAN_PACKAGE_VERSION ${PM_PACKAGE_VERSION})
set(CPACK_PACKAGE_VENDOR "the patchhost authors")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "runs data-flow patches of module plug-ins, an HTTP server module among them")
# Lines of at most 80 characters, as Debian's tools show them; CPack puts the summary first.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "patchhost loads module plug-ins and runs a patch file headless: modules wired
output to input, values flowing along the wires, console commands on standard
input. It comes with two plug-ins: XServer2, an HTTP server inside a patch (a
page from a template, value lists, set requests), and JLineTapObj, a text-file
reader.
.
A patch runs as a service with the unit patchhost@.service. The package holds
the SDK for writing more modules too: the contract headers, the host
libraries, a CMake package config and a pkg-config file.")
set(CPACK_PACKAGE_CONTACT "${PM_PACKAGE_CONTACT}")
set(CPACK_GENERATOR DEB)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION net)
# The package's dependencies are read off its programs and libraries; its own libraries are
# found beside them.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The maintainer scripts of cmake/debian (instead of CPack's, which would run ldconfig for
# libraries that live in a folder of their own, found by the programs' $ORIGIN paths).
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${CMAKE_CURRENT_LIST_DIR}/debian/postinst
    ${CMAKE_CURRENT_LIST_DIR}/debian/prerm ${CMAKE_CURRENT_LIST_DIR}/debian/postrm)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
