# The fuzz targets' seed corpora, replayed by a plain main as tests of every build, so that the
# seeds are checked with any compiler; the fuzz targets themselves need clang (CMakeLists.txt).
# Included by the top level; pm_fuzz_targets names the targets for both.
set(pm_fuzz_targets Template Reply Headers Request TextMode PatchFile Console)

# What each target's replay links, and the sources it needs besides its own.
set(pm_fuzz_Template_libs xmlserver_core host_only)
set(pm_fuzz_Reply_libs xmlserver_core host_only)
set(pm_fuzz_Headers_libs xmlserver_core host_only)
set(pm_fuzz_Request_libs xmlserver_core host_only)
set(pm_fuzz_TextMode_libs linereader_core host_only)
# The patch-file and console targets have the test plug-in's echo module compiled in.
set(pm_fuzz_PatchFile_libs patchhost_core)
set(pm_fuzz_PatchFile_sources ${PROJECT_SOURCE_DIR}/tests/patchhost/EchoPlugin.cpp)
set(pm_fuzz_Console_libs patchhost_core)
set(pm_fuzz_Console_sources ${pm_fuzz_PatchFile_sources})

if(PM_BUILD_TESTS)
  foreach(target ${pm_fuzz_targets})
    string(TOLOWER ${target} name)
    add_executable(fuzz_${name}_replay ${CMAKE_CURRENT_LIST_DIR}/${target}Fuzzer.cpp
      ${CMAKE_CURRENT_LIST_DIR}/ReplayMain.cpp ${pm_fuzz_${target}_sources})
    target_link_libraries(fuzz_${name}_replay PRIVATE ${pm_fuzz_${target}_libs})
    add_test(NAME fuzz_${name}_corpus
             COMMAND fuzz_${name}_replay ${CMAKE_CURRENT_LIST_DIR}/corpus/${name})
    set_tests_properties(fuzz_${name}_corpus PROPERTIES TIMEOUT 120)
  endforeach()
endif()
