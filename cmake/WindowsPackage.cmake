# The zip for Windows users (cpack in the Windows build folder): patchhost.exe and the host
# DLLs in bin/, the two plug-ins in plugins/ (where patchhost looks by default), the run-time
# DLLs of the compiler, the examples and the README with its section "On Windows"; and the SDK
# for modules of one's own, as on Linux: the contract headers in include/patchhost/, the import
# libraries in lib/, the CMake package in lib/cmake/PatchHost/ and, for cross-building from
# Linux, a toolchain file beside it that finds the SDK of the folder it lies in.
include(CMakePackageConfigHelpers)

install(TARGETS base awt weave EXPORT PatchHostTargets
        RUNTIME DESTINATION bin ARCHIVE DESTINATION lib INCLUDES DESTINATION ${PM_INSTALL_INCLUDEDIR})
install(TARGETS patchhost RUNTIME DESTINATION bin)
install(TARGETS xmlserver JLineTapObj LIBRARY DESTINATION plugins RUNTIME DESTINATION plugins)
install(FILES ${PM_WINDOWS_RUNTIME_DLLS} DESTINATION bin)
install(DIRECTORY ${CMAKE_SOURCE_DIR}/examples/ DESTINATION examples)
install(FILES ${CMAKE_SOURCE_DIR}/README.md ${CMAKE_SOURCE_DIR}/LICENSE ${CMAKE_SOURCE_DIR}/CHANGELOG.md
              ${CMAKE_SOURCE_DIR}/docs/writing-a-module.md
        DESTINATION .)

install(DIRECTORY ${PROJECT_SOURCE_DIR}/host/include/ DESTINATION ${PM_INSTALL_INCLUDEDIR}
        FILES_MATCHING PATTERN "*.h")
install(FILES ${PROJECT_BINARY_DIR}/host/include/PatchHostVersion.h DESTINATION ${PM_INSTALL_INCLUDEDIR})
set(pm_sdk_cmakedir lib/cmake/PatchHost)
install(EXPORT PatchHostTargets NAMESPACE PatchHost:: DESTINATION ${pm_sdk_cmakedir})
function(pm_windows_sdk_config)
  # The zip's plug-in folder is plugins/ beside bin/ (a function, so that this stays local).
  set(PM_INSTALL_PLUGINDIR plugins)
  configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/PatchHostConfig.cmake.in
    ${PROJECT_BINARY_DIR}/PatchHostConfig.cmake
    INSTALL_DESTINATION ${pm_sdk_cmakedir}
    PATH_VARS PM_INSTALL_INCLUDEDIR PM_INSTALL_PLUGINDIR)
endfunction()
pm_windows_sdk_config()
write_basic_package_version_file(${PROJECT_BINARY_DIR}/PatchHostConfigVersion.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
set(PM_SDK_MINGW_TRIPLE ${PM_MINGW_TRIPLE})
set(PM_SDK_PROCESSOR ${CMAKE_SYSTEM_PROCESSOR})
configure_file(${PROJECT_SOURCE_DIR}/cmake/PatchHostMinGWToolchain.cmake.in
  ${PROJECT_BINARY_DIR}/mingw-w64-${PM_SDK_PROCESSOR}.cmake @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/PatchHostConfig.cmake
              ${PROJECT_BINARY_DIR}/PatchHostConfigVersion.cmake
              ${PROJECT_SOURCE_DIR}/cmake/PatchHostModule.cmake
              ${PROJECT_BINARY_DIR}/mingw-w64-${PM_SDK_PROCESSOR}.cmake
        DESTINATION ${pm_sdk_cmakedir})

set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME patchmodules)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
if(NOT CPACK_PACKAGE_VERSION)
  set(CPACK_PACKAGE_VERSION 0)
endif()
set(CPACK_SYSTEM_NAME windows-${CMAKE_SYSTEM_PROCESSOR})
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/package)
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
set(CPACK_STRIP_FILES ON)  # the debug information stays in the build folder
include(CPack)
