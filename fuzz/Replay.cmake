# The fuzz targets, each written once here, and their seed corpora replayed by a plain main as
# tests of every build, so that the seeds are checked with any compiler; the fuzz targets
# themselves need clang (CMakeLists.txt), and run-bounded.sh runs them with the options below.
# Included by the top level.
#
# pm_fuzz_target(Name CODE area [SOURCES file...] [OPTIONS option...])
#   Name     fuzz/<Name>Fuzzer.cpp, the corpus fuzz/corpus/<name>/, the programs fuzz_<name>
#            and fuzz_<name>_replay (name in lower case)
#   CODE     the code it drives: xmlserver, linereader or patchhost (the replay links its
#            <area>_core library, the fuzz target the instrumented <area>_fuzz_core)
#   SOURCES  sources it needs besides its own
#   OPTIONS  libFuzzer options of its bounded run
set(pm_fuzz_targets)
macro(pm_fuzz_target target)
  cmake_parse_arguments(pm_fuzz_arg "" "CODE" "SOURCES;OPTIONS" ${ARGN})
  list(APPEND pm_fuzz_targets ${target})
  set(pm_fuzz_${target}_code ${pm_fuzz_arg_CODE})
  set(pm_fuzz_${target}_sources ${pm_fuzz_arg_SOURCES})
  set(pm_fuzz_${target}_options ${pm_fuzz_arg_OPTIONS})
endmacro()

pm_fuzz_target(Template CODE xmlserver OPTIONS -max_len=6000)
pm_fuzz_target(Reply CODE xmlserver OPTIONS -max_len=4096)
pm_fuzz_target(Headers CODE xmlserver OPTIONS -max_len=6000)
pm_fuzz_target(Request CODE xmlserver OPTIONS -max_len=4096)
pm_fuzz_target(TextMode CODE linereader OPTIONS -max_len=12000)
# The patch-file and console targets have the test plug-in's echo module compiled in. The print
# module writes to standard output: closed, so that the run's log keeps libFuzzer's lines only.
set(pm_fuzz_echo_module ${PROJECT_SOURCE_DIR}/tests/patchhost/EchoPlugin.cpp)
pm_fuzz_target(PatchFile CODE patchhost SOURCES ${pm_fuzz_echo_module} OPTIONS -max_len=4096 -close_fd_mask=1)
pm_fuzz_target(Console CODE patchhost SOURCES ${pm_fuzz_echo_module} OPTIONS -max_len=4096 -close_fd_mask=1)

if(PM_BUILD_TESTS)
  foreach(target ${pm_fuzz_targets})
    string(TOLOWER ${target} name)
    add_executable(fuzz_${name}_replay ${CMAKE_CURRENT_LIST_DIR}/${target}Fuzzer.cpp
      ${CMAKE_CURRENT_LIST_DIR}/ReplayMain.cpp ${pm_fuzz_${target}_sources})
    target_link_libraries(fuzz_${name}_replay PRIVATE ${pm_fuzz_${target}_code}_core host_only)
    add_test(NAME fuzz_${name}_corpus
             COMMAND fuzz_${name}_replay ${CMAKE_CURRENT_LIST_DIR}/corpus/${name})
    set_tests_properties(fuzz_${name}_corpus PROPERTIES TIMEOUT 120 LABELS fast)
  endforeach()
endif()
