# The code of patchhost apart from main(), listed once: the program builds it, and so do the fuzz
# targets, instrumented (fuzz/CMakeLists.txt).
file(GLOB patchhost_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/*.cpp)
list(REMOVE_ITEM patchhost_sources ${CMAKE_CURRENT_LIST_DIR}/main.cpp)
# Pictures and line editing: on Linux in libraries of their own (pictures/, graphviz/, libedit/,
# built by CMakeLists.txt), which the Lazy* sources load when first needed. Debian has neither
# cairo, Graphviz nor libedit for Windows, where the host writes SVG files itself, draws wires
# straight and reads plain lines.
if(WIN32)
  list(REMOVE_ITEM patchhost_sources ${CMAKE_CURRENT_LIST_DIR}/LazyPictures.cpp
                                     ${CMAKE_CURRENT_LIST_DIR}/LazyLineEditor.cpp
                                     ${CMAKE_CURRENT_LIST_DIR}/OwnLibraries.cpp)
else()
  list(REMOVE_ITEM patchhost_sources ${CMAKE_CURRENT_LIST_DIR}/SvgPictureFile.cpp
                                     ${CMAKE_CURRENT_LIST_DIR}/NoGraphLayout.cpp
                                     ${CMAKE_CURRENT_LIST_DIR}/NoLineEditor.cpp)
endif()
set(patchhost_include_dirs ${CMAKE_CURRENT_LIST_DIR} ${CMAKE_CURRENT_LIST_DIR}/pictures
                           ${CMAKE_CURRENT_LIST_DIR}/libedit)
# Where the installed program finds its plug-ins, and the libraries of its own parts, from the
# folder it is installed in; the build's program finds them in the build's plugins/ and lib/
# folders beside its bin/.
file(RELATIVE_PATH patchhost_installed_plugin_dir
     ${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR} ${CMAKE_INSTALL_PREFIX}/${PM_INSTALL_PLUGINDIR})
file(RELATIVE_PATH patchhost_installed_library_dir
     ${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR} ${CMAKE_INSTALL_PREFIX}/${PM_INSTALL_LIBDIR})
set(patchhost_definitions PATCHHOST_INSTALLED_PLUGIN_DIR="${patchhost_installed_plugin_dir}"
                          PATCHHOST_INSTALLED_LIBRARY_DIR="${patchhost_installed_library_dir}")
