# What `cmake --install` puts under the prefix, and the .deb that CPack makes of it:
#   bin/patchhost
#   lib/patchhost/              the host libraries base, awt and weave
#   lib/patchhost/plugins/      the plug-ins, where the installed patchhost looks by default
#   include/patchhost/          the plug-in contract (host/include) and PatchHostVersion.h
#   lib/cmake/PatchHost/        the package config: find_package(PatchHost CONFIG)
#   lib/<multiarch>/pkgconfig/patchhost.pc
#                               the same for builds without CMake (lib/pkgconfig/ where the
#                               system has no multiarch folders)
#   lib/systemd/system/patchhost@.service
#                               the unit that runs /etc/patchhost/NAME.json as patchhost@NAME
#   share/doc/patchhost/        the README, the guide to writing a module, the examples
#   share/man/man1/patchhost.1.gz
# Every path inside is relative, so an installation can be moved or unpacked anywhere whole
# (the unit names the program by the prefix it was installed under).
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

# Debian's pkg-config (a cross one too) looks in the multiarch folder (which the libdir of a
# /usr prefix already is).
if(CMAKE_LIBRARY_ARCHITECTURE AND CMAKE_INSTALL_LIBDIR MATCHES "/${CMAKE_LIBRARY_ARCHITECTURE}$")
  set(PM_INSTALL_PKGCONFIGDIR ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
elseif(CMAKE_LIBRARY_ARCHITECTURE)
  set(PM_INSTALL_PKGCONFIGDIR ${CMAKE_INSTALL_LIBDIR}/${CMAKE_LIBRARY_ARCHITECTURE}/pkgconfig)
else()
  set(PM_INSTALL_PKGCONFIGDIR ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
endif()
file(RELATIVE_PATH PM_PC_TO_PREFIX ${CMAKE_INSTALL_PREFIX}/${PM_INSTALL_PKGCONFIGDIR} ${CMAKE_INSTALL_PREFIX})
string(REGEX REPLACE "/$" "" PM_PC_TO_PREFIX "${PM_PC_TO_PREFIX}")
configure_file(${PROJECT_SOURCE_DIR}/cmake/patchhost.pc.in ${PROJECT_BINARY_DIR}/patchhost.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/patchhost.pc DESTINATION ${PM_INSTALL_PKGCONFIGDIR})

install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/CHANGELOG.md
              ${PROJECT_SOURCE_DIR}/docs/writing-a-module.md
        DESTINATION ${PM_INSTALL_DOCDIR})
install(DIRECTORY ${PROJECT_SOURCE_DIR}/examples DESTINATION ${PM_INSTALL_DOCDIR})

# The service's unit, running the program of this installation; and, in an installation under
# /usr (the package's), the folder of the patches it runs, which the package owns while it is
# empty: the files in it are the user's, never changed or removed by an upgrade or a purge.
install(CODE "
  file(READ \"${PROJECT_SOURCE_DIR}/examples/service/patchhost@.service\" unit)
  string(REPLACE \"/usr/bin/patchhost\" \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/patchhost\" unit \"\${unit}\")
  set(folder \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/lib/systemd/system\")
  message(STATUS \"Installing: \${folder}/patchhost@.service\")
  file(MAKE_DIRECTORY \"\${folder}\")
  file(WRITE \"\${folder}/patchhost@.service\" \"\${unit}\")
  if(CMAKE_INSTALL_PREFIX STREQUAL \"/usr\")
    file(MAKE_DIRECTORY \"\$ENV{DESTDIR}/etc/patchhost\")
  endif()
")

include(${PROJECT_SOURCE_DIR}/cmake/Packaging.cmake)
