# patchhost_add_module(NAME SOURCES file... [VERSION text] [OUTPUT_DIRECTORY dir])
#
# Makes NAME a plug-in that patchhost loads: a MODULE library of the sources (libNAME.so, or
# NAME.dll on Windows), linked against the host libraries base, awt and weave, with the one
# symbol a loaded plug-in exports besides its classes (patchhost_module_info: its version, here
# VERSION or else the calling project's, and the SDK version it was built against; see
# JModuleInfo.h). Every symbol the plug-in uses must be
# found at link time, so a missing library fails the build and not the later load. Used by the
# plug-ins of this tree and, through find_package(PatchHost), by modules built outside it.
include_guard(GLOBAL)

function(patchhost_add_module name)
  cmake_parse_arguments(PARSE_ARGV 1 module "" "VERSION;OUTPUT_DIRECTORY" "SOURCES")
  if(NOT module_SOURCES)
    message(FATAL_ERROR "patchhost_add_module(${name}): no SOURCES given")
  endif()
  if(module_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "patchhost_add_module(${name}): unknown arguments ${module_UNPARSED_ARGUMENTS}")
  endif()
  set(version "${module_VERSION}")
  if(version STREQUAL "")
    set(version "${PROJECT_VERSION}")
  endif()
  if(version MATCHES "[\"\\\\\n]")
    message(FATAL_ERROR "patchhost_add_module(${name}): VERSION must not hold quotes, backslashes or line breaks")
  endif()

  set(info_source ${CMAKE_CURRENT_BINARY_DIR}/${name}_module_info.cpp)
  set(info_text "// What the plug-in ${name} tells the host that loads it.\n#include \"JModuleInfo.h\"\n\nPATCHHOST_MODULE_INFO(\"${version}\");\n")
  file(CONFIGURE OUTPUT ${info_source} CONTENT "${info_text}" @ONLY)

  add_library(${name} MODULE ${module_SOURCES} ${info_source})
  if(WIN32)
    # NAME.dll, as the plug-ins of the host are named (the loader takes any *.dll).
    set_target_properties(${name} PROPERTIES PREFIX "")
  endif()
  target_link_libraries(${name} PRIVATE PatchHost::base PatchHost::awt PatchHost::weave)
  if(module_OUTPUT_DIRECTORY)
    set_target_properties(${name} PROPERTIES LIBRARY_OUTPUT_DIRECTORY ${module_OUTPUT_DIRECTORY})
  endif()
  # A sanitizer's runtime comes with the program, not with the plug-in: its symbols stay open.
  if(CMAKE_SYSTEM_NAME STREQUAL "Linux" AND NOT PM_SANITIZE AND NOT CMAKE_CXX_FLAGS MATCHES "sanitize")
    target_link_options(${name} PRIVATE LINKER:-z,defs)
  endif()
endfunction()
