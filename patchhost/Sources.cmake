# The code of patchhost apart from main(), listed once: the program builds it, and so do the
# fuzz targets, instrumented (fuzz/CMakeLists.txt).
file(GLOB patchhost_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/*.cpp)
list(REMOVE_ITEM patchhost_sources ${CMAKE_CURRENT_LIST_DIR}/main.cpp)
# Pictures: cairo draws PNG and SVG files on Linux; Debian has no cairo for Windows, where the
# host writes SVG files itself.
if(WIN32)
  list(REMOVE_ITEM patchhost_sources ${CMAKE_CURRENT_LIST_DIR}/CairoSurface.cpp)
else()
  list(REMOVE_ITEM patchhost_sources ${CMAKE_CURRENT_LIST_DIR}/SvgPictureFile.cpp)
endif()
set(patchhost_include_dirs ${CMAKE_CURRENT_LIST_DIR})
# Where the installed program finds its plug-ins, from the folder it is installed in; the
# build's program finds them in the build's plugins/ folder beside its bin/.
file(RELATIVE_PATH patchhost_installed_plugin_dir
     ${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR} ${CMAKE_INSTALL_PREFIX}/${PM_INSTALL_PLUGINDIR})
set(patchhost_definitions PATCHHOST_INSTALLED_PLUGIN_DIR="${patchhost_installed_plugin_dir}")
