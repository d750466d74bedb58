# The libraries of the Windows cross-build that Debian ships for Linux only: OpenSSL (built in
# WindowsOpenSsl.cmake), GoogleTest built from the sources Debian ships (libgtest-dev,
# libgmock-dev), and the header-only nlohmann-json
# copied out of /usr/include, which a mingw build must never have on its include path (glibc's
# headers would shadow the Windows C library's). Both are then found by the ordinary
# find_package calls, through small config files written here. Also copies the compiler's
# run-time DLLs beside the programs.
set(pm_deps ${CMAKE_BINARY_DIR}/deps)

set(PM_GOOGLETEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest sources to build for Windows")
if(PM_BUILD_TESTS)
  if(NOT EXISTS ${PM_GOOGLETEST_SOURCE}/CMakeLists.txt)
    message(FATAL_ERROR "no GoogleTest sources in ${PM_GOOGLETEST_SOURCE} (install libgtest-dev)")
  endif()
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
  add_subdirectory(${PM_GOOGLETEST_SOURCE} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
  # The sources are Debian's, not ours: their warnings are not our build's errors.
  foreach(target gtest gtest_main gmock gmock_main)
    target_compile_options(${target} PRIVATE -w)
  endforeach()
  file(WRITE ${pm_deps}/gtest/GTestConfig.cmake
    "# Made by cmake/WindowsDependencies.cmake: the GoogleTest targets of this build.\n"
    "foreach(t gtest gtest_main gmock gmock_main)\n"
    "  if(NOT TARGET GTest::\${t})\n"
    "    add_library(GTest::\${t} ALIAS \${t})\n"
    "  endif()\n"
    "endforeach()\n"
    "set(GTest_FOUND TRUE)\n")
  set(GTest_DIR ${pm_deps}/gtest CACHE PATH "" FORCE)
endif()

if(NOT EXISTS /usr/include/nlohmann/json.hpp)
  message(FATAL_ERROR "no /usr/include/nlohmann/json.hpp (install nlohmann-json3-dev)")
endif()
file(COPY /usr/include/nlohmann DESTINATION ${pm_deps}/include)
file(WRITE ${pm_deps}/nlohmann_json/nlohmann_jsonConfig.cmake
  "# Made by cmake/WindowsDependencies.cmake: the header-only library, copied for Windows.\n"
  "if(NOT TARGET nlohmann_json::nlohmann_json)\n"
  "  add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED GLOBAL)\n"
  "  set_target_properties(nlohmann_json::nlohmann_json PROPERTIES\n"
  "    INTERFACE_INCLUDE_DIRECTORIES ${pm_deps}/include)\n"
  "endif()\n"
  "set(nlohmann_json_FOUND TRUE)\n")
file(WRITE ${pm_deps}/nlohmann_json/nlohmann_jsonConfigVersion.cmake
  "set(PACKAGE_VERSION 3)\nset(PACKAGE_VERSION_COMPATIBLE TRUE)\n")
set(nlohmann_json_DIR ${pm_deps}/nlohmann_json CACHE PATH "" FORCE)

include(${CMAKE_CURRENT_LIST_DIR}/WindowsOpenSsl.cmake)

# libstdc++, libgcc and libwinpthread: every program and DLL of the build needs them, so they
# sit beside the programs (bin/), where Windows looks first, and go into the package.
set(PM_WINDOWS_RUNTIME_DLLS "")
foreach(dll libstdc++-6.dll libgcc_s_seh-1.dll libgcc_s_dw2-1.dll libwinpthread-1.dll)
  find_file(pm_dll_${dll} ${dll} PATHS ${PM_MINGW_RUNTIME_DIRS} NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
  if(pm_dll_${dll})
    list(APPEND PM_WINDOWS_RUNTIME_DLLS ${pm_dll_${dll}})
  endif()
endforeach()
file(COPY ${PM_WINDOWS_RUNTIME_DLLS} DESTINATION ${CMAKE_RUNTIME_OUTPUT_DIRECTORY})
