# What both mingw-w64 toolchain files share; PM_MINGW_TRIPLE names the target.
set(CMAKE_C_COMPILER ${PM_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${PM_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${PM_MINGW_TRIPLE}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${PM_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The folder of the compiler's own run-time DLLs (libstdc++, libgcc), which the programs need
# beside them; libwinpthread comes from the target's lib folder.
execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-libgcc-file-name
                OUTPUT_VARIABLE PM_MINGW_LIBGCC OUTPUT_STRIP_TRAILING_WHITESPACE)
get_filename_component(PM_MINGW_RUNTIME_DIR "${PM_MINGW_LIBGCC}" DIRECTORY)
set(PM_MINGW_RUNTIME_DIRS ${PM_MINGW_RUNTIME_DIR} /usr/${PM_MINGW_TRIPLE}/lib)

# Test programs and the fuzz replays run through Wine; the wrapper keeps Wine quiet and without
# dialogs, in a prefix of the build folder's own.
# 32-bit programs run in a 32-bit prefix, as on 32-bit Windows.
if(PM_MINGW_TRIPLE MATCHES "^i686")
  set(pm_wine_arch win32)
else()
  set(pm_wine_arch win64)
endif()
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/../tools/wine-run.sh --prefix
    ${CMAKE_BINARY_DIR}/wine-prefix --arch ${pm_wine_arch})
