# What `cmake --install` puts under the prefix, and the .deb that CPack makes of it:
#   bin/patchhost
#   lib/patchhost/              the host libraries base, awt and weave
#   lib/patchhost/plugins/      the plug-ins, where the installed patchhost looks by default
#   include/patchhost/          the plug-in contract (host/include) and PatchHostVersion.h
#   lib/cmake/PatchHost/        the package config: find_package(PatchHost CONFIG)
#   lib/pkgconfig/patchhost.pc  the same for builds without CMake
#   share/doc/patchhost/        the README, the guide to writing a module, the examples
# Every path inside is relative, so an installation can be moved or unpacked anywhere whole.
include(CMakePackageConfigHelpers)

install(TARGETS base awt weave EXPORT PatchHostTargets
        LIBRARY DESTINATION ${PM_INSTALL_LIBDIR}
        INCLUDES DESTINATION ${PM_INSTALL_INCLUDEDIR})
install(DIRECTORY ${PROJECT_SOURCE_DIR}/host/include/ DESTINATION ${PM_INSTALL_INCLUDEDIR}
        FILES_MATCHING PATTERN "*.h")
install(FILES ${PROJECT_BINARY_DIR}/host/include/PatchHostVersion.h DESTINATION ${PM_INSTALL_INCLUDEDIR})

install(TARGETS patchhost RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
set_target_properties(xmlserver JLineTapObj PROPERTIES INSTALL_RPATH "$ORIGIN/..")
install(TARGETS xmlserver JLineTapObj LIBRARY DESTINATION ${PM_INSTALL_PLUGINDIR})

install(EXPORT PatchHostTargets NAMESPACE PatchHost:: DESTINATION ${PM_INSTALL_CMAKEDIR})
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/PatchHostConfig.cmake.in
  ${PROJECT_BINARY_DIR}/PatchHostConfig.cmake
  INSTALL_DESTINATION ${PM_INSTALL_CMAKEDIR}
  PATH_VARS PM_INSTALL_INCLUDEDIR PM_INSTALL_PLUGINDIR)
# A plug-in built against 1.x loads in every 1.y with y >= x (the loader checks it); so a
# project that asks for 1.2 takes 1.2 and later within 1, never 2.
write_basic_package_version_file(${PROJECT_BINARY_DIR}/PatchHostConfigVersion.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/PatchHostConfig.cmake
              ${PROJECT_BINARY_DIR}/PatchHostConfigVersion.cmake
              ${PROJECT_SOURCE_DIR}/cmake/PatchHostModule.cmake
        DESTINATION ${PM_INSTALL_CMAKEDIR})

set(PM_INSTALL_PKGCONFIGDIR ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
file(RELATIVE_PATH PM_PC_TO_PREFIX ${CMAKE_INSTALL_PREFIX}/${PM_INSTALL_PKGCONFIGDIR} ${CMAKE_INSTALL_PREFIX})
string(REGEX REPLACE "/$" "" PM_PC_TO_PREFIX "${PM_PC_TO_PREFIX}")
configure_file(${PROJECT_SOURCE_DIR}/cmake/patchhost.pc.in ${PROJECT_BINARY_DIR}/patchhost.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/patchhost.pc DESTINATION ${PM_INSTALL_PKGCONFIGDIR})

install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/CHANGELOG.md
              ${PROJECT_SOURCE_DIR}/docs/writing-a-module.md
        DESTINATION ${PM_INSTALL_DOCDIR})
install(DIRECTORY ${PROJECT_SOURCE_DIR}/examples DESTINATION ${PM_INSTALL_DOCDIR})

include(${PROJECT_SOURCE_DIR}/cmake/Packaging.cmake)
