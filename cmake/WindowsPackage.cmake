# The zip for Windows users (cpack in the Windows build folder): patchhost.exe and the host
# DLLs in bin/, the two plug-ins in plugins/ (where patchhost looks by default), the run-time
# DLLs of the compiler, the examples and the README with its section "On Windows".
install(TARGETS patchhost base awt weave RUNTIME DESTINATION bin LIBRARY DESTINATION bin)
install(TARGETS xmlserver JLineTapObj LIBRARY DESTINATION plugins RUNTIME DESTINATION plugins)
install(FILES ${PM_WINDOWS_RUNTIME_DLLS} DESTINATION bin)
install(DIRECTORY ${CMAKE_SOURCE_DIR}/examples/ DESTINATION examples)
install(FILES ${CMAKE_SOURCE_DIR}/README.md DESTINATION .)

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
