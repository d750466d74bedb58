# Cross-building for 32-bit Windows with Debian's mingw-w64 (g++-mingw-w64-i686-posix), the
# posix thread model. The test programs run under Debian's 32-bit Wine (wine32, of the machine's
# i386 architecture: tools/install-deps.sh --tests adds it).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86)
set(PM_MINGW_TRIPLE i686-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/MinGW.cmake)
# Reals computed in SSE2's 64-bit doubles, as on x86_64, not in the x87 unit's 80-bit registers,
# whose extra precision rounds some results otherwise (a module's height one pixel more, a
# value's last digit); every processor that runs a supported 32-bit Windows has SSE2.
set(CMAKE_C_FLAGS_INIT "-msse2 -mfpmath=sse")
set(CMAKE_CXX_FLAGS_INIT "-msse2 -mfpmath=sse")
