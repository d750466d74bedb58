# OpenSSL for the Windows build, whose TLS is the Linux build's: Debian ships OpenSSL for Linux
# only, so it is built here from Debian's source package (tools/debian-source.sh, Debian's
# patches applied), once per build folder, at configure time, as static libraries that the
# host library links. Only what a TLS server needs is built (about a minute on two cores).
# The system's own TLS (Schannel) cannot be used: the Wine that runs the suite has no server
# side for it (AcceptSecurityContext answers SEC_E_UNSUPPORTED_FUNCTION).
set(pm_openssl ${CMAKE_BINARY_DIR}/deps/openssl)
set(pm_openssl_install ${pm_openssl}/install)
if(NOT EXISTS ${pm_openssl_install}/lib/libssl.a)
  message(STATUS "Building OpenSSL for Windows from Debian's source package")
  execute_process(COMMAND ${CMAKE_SOURCE_DIR}/tools/debian-source.sh openssl ${pm_openssl}
                  RESULT_VARIABLE pm_result)
  if(NOT pm_result EQUAL 0)
    message(FATAL_ERROR "no OpenSSL source package: tools/debian-source.sh openssl failed")
  endif()
  if(PM_MINGW_TRIPLE MATCHES "^x86_64")
    set(pm_openssl_target mingw64)
  else()
    # 32 bit: without the assembler sources, which this release's 32-bit Windows flavour cannot
    # assemble (".hidden" in x86cpuid.S).
    set(pm_openssl_target "mingw;no-asm")
  endif()
  set(pm_jobs $ENV{PM_JOBS})
  if(NOT pm_jobs)
    cmake_host_system_information(RESULT pm_jobs QUERY NUMBER_OF_LOGICAL_CORES)
  endif()
  set(pm_openssl_log ${pm_openssl}/build.log)
  foreach(step
      "perl;Configure;${pm_openssl_target};no-shared;no-tests;no-module;no-engine;no-legacy;no-dso;no-ui-console;no-comp;no-dtls;no-srp;no-ssl3;no-idea;no-rc2;no-rc4;no-rc5;no-md4;no-mdc2;no-whirlpool;no-seed;no-cast;no-camellia;no-aria;no-bf;no-sm2;no-sm3;no-sm4;no-gost;no-cms;no-ts;no-ocsp;no-ct;no-srtp;no-sctp;no-des;no-dsa;no-cmp;CC=${PM_MINGW_TRIPLE}-gcc-posix;AR=${PM_MINGW_TRIPLE}-ar;RANLIB=${PM_MINGW_TRIPLE}-ranlib;RC=${PM_MINGW_TRIPLE}-windres;--prefix=${pm_openssl_install};--libdir=lib"
      "make;-j${pm_jobs};build_libs"
      "make;install_dev")
    execute_process(COMMAND ${step} WORKING_DIRECTORY ${pm_openssl}/source
                    OUTPUT_FILE ${pm_openssl_log} ERROR_FILE ${pm_openssl_log} RESULT_VARIABLE pm_result)
    if(NOT pm_result EQUAL 0)
      file(REMOVE_RECURSE ${pm_openssl_install})
      message(FATAL_ERROR "building OpenSSL for Windows failed; see ${pm_openssl_log}")
    endif()
  endforeach()
endif()
foreach(pm_part SSL Crypto)
  string(TOLOWER ${pm_part} pm_name)
  if(pm_name STREQUAL "ssl")
    set(pm_file libssl.a)
  else()
    set(pm_file libcrypto.a)
  endif()
  add_library(OpenSSL::${pm_part} STATIC IMPORTED GLOBAL)
  set_target_properties(OpenSSL::${pm_part} PROPERTIES
    IMPORTED_LOCATION ${pm_openssl_install}/lib/${pm_file}
    INTERFACE_INCLUDE_DIRECTORIES ${pm_openssl_install}/include)
endforeach()
set_target_properties(OpenSSL::SSL PROPERTIES INTERFACE_LINK_LIBRARIES OpenSSL::Crypto)
set_target_properties(OpenSSL::Crypto PROPERTIES INTERFACE_LINK_LIBRARIES "ws2_32;crypt32;bcrypt")
