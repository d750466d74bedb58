# The code of the xmlserver plug-in, listed once: the plug-in builds it, and so do the fuzz
# targets, instrumented (fuzz/CMakeLists.txt).
file(GLOB xmlserver_sources CONFIGURE_DEPENDS
  ${CMAKE_CURRENT_LIST_DIR}/module/*.cpp
  ${CMAKE_CURRENT_LIST_DIR}/server/*.cpp)
set(xmlserver_include_dirs ${CMAKE_CURRENT_LIST_DIR}/module ${CMAKE_CURRENT_LIST_DIR}/server)
