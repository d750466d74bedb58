# The fuzz targets' seed corpora, replayed by a plain main as tests of every build, so that the
# seeds are checked with any compiler; the fuzz targets themselves need clang (CMakeLists.txt).
# Included by the top level; pm_fuzz_targets names the targets for both.
set(pm_fuzz_targets Template Reply Headers)

if(PM_BUILD_TESTS)
  foreach(target ${pm_fuzz_targets})
    string(TOLOWER ${target} name)
    add_executable(xmlserver_fuzz_${name}_replay
      ${CMAKE_CURRENT_LIST_DIR}/${target}Fuzzer.cpp ${CMAKE_CURRENT_LIST_DIR}/ReplayMain.cpp)
    target_link_libraries(xmlserver_fuzz_${name}_replay PRIVATE xmlserver_core host_only)
    add_test(NAME xmlserver_fuzz_${name}_corpus
             COMMAND xmlserver_fuzz_${name}_replay ${CMAKE_CURRENT_LIST_DIR}/corpus/${name})
    set_tests_properties(xmlserver_fuzz_${name}_corpus PROPERTIES TIMEOUT 120)
  endforeach()
endif()
