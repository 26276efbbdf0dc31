# SPDX-License-Identifier: MIT
# cmake --install puts the host developer's kit in place: the DLL, its import library, the .def
# for hosts that make their own import library, and the header.
# Usage: cmake -DBUILD_DIR=<build tree> -DPREFIX=<scratch prefix> -P check_install.cmake
cmake_minimum_required(VERSION 3.25)
foreach(var BUILD_DIR PREFIX)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "usage: cmake -DBUILD_DIR=<build tree> -DPREFIX=<scratch prefix> -P check_install.cmake")
  endif()
endforeach()

file(REMOVE_RECURSE "${PREFIX}")
execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --component QuorlinPCIRC --prefix "${PREFIX}"
  RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "cmake --install failed:\n${output}")
endif()

set(expected bin/QuorlinPCIRC.dll include/QuorlinPCIRC.h lib/QuorlinPCIRC.def lib/libQuorlinPCIRC.dll.a)
file(GLOB_RECURSE installed RELATIVE "${PREFIX}" "${PREFIX}/*")
list(SORT installed)
if(NOT installed STREQUAL "${expected}")
  message(FATAL_ERROR "installed [${installed}], expected [${expected}]")
endif()
file(READ "${PREFIX}/lib/QuorlinPCIRC.def" def)
if(NOT def MATCHES "InitRemoteControl @1" OR NOT def MATCHES "UnInitRemoteControl @2")
  message(FATAL_ERROR "the installed .def does not list both exports:\n${def}")
endif()
file(REMOVE_RECURSE "${PREFIX}")
message(STATUS "installed: ${installed}")
