# The Debian package: everything the install rules put under the prefix, under /usr.
#   cpack --config build/CPackConfig.cmake -G DEB   (in the build folder: cpack -G DEB)
set(CPACK_PACKAGE_NAME patchhost)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "patchhost maintainers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "runs data-flow patches headless, with an HTTP server module and a line reader module")
set(CPACK_PACKAGE_DESCRIPTION
    "patchhost loads module plug-ins and runs a patch file: modules wired output to input, \
values flowing along the wires. It comes with two plug-ins, XServer2 (an HTTP server inside a \
patch: a page from a template, value lists, set requests) and JLineTapObj (a text-file \
reader), and with the SDK for writing more: the contract headers, the host libraries, a CMake \
package config and a pkg-config file.")
set(CPACK_PACKAGE_CONTACT "patchhost maintainers <patchhost@localhost>")
set(CPACK_GENERATOR DEB)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION net)
# The package's dependencies are read off its programs and libraries; its own libraries are
# found beside them.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
include(CPack)
