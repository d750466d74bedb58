# Cross-building for 32-bit Windows with Debian's mingw-w64 (g++-mingw-w64-i686-posix), the
# posix thread model. The test programs need a 32-bit Wine (wine32, Debian's i386 architecture).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86)
set(PM_MINGW_TRIPLE i686-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/MinGW.cmake)
