# SPDX-License-Identifier: MIT
# find_package(QuorlinPCIRC 1 REQUIRED) with this kit's folder on CMAKE_PREFIX_PATH gives the
# imported target Quorlin::PCIRC: QuorlinPCIRC.dll of the consumer's architecture (x86/ or x64/),
# its import library (QuorlinPCIRC.lib for MSVC-ABI compilers, libQuorlinPCIRC.dll.a for
# mingw-w64), the header folder and ole32. $<TARGET_FILE:Quorlin::PCIRC> is the DLL, to be copied
# beside the host.
if(TARGET Quorlin::PCIRC)
  return()
endif()
get_filename_component(_quorlin_kit "${CMAKE_CURRENT_LIST_DIR}" ABSOLUTE)

if(CMAKE_SIZEOF_VOID_P EQUAL 4)
  set(_quorlin_arch x86)
elseif(CMAKE_SIZEOF_VOID_P EQUAL 8)
  set(_quorlin_arch x64)
else()
  set(QuorlinPCIRC_FOUND FALSE)
  set(QuorlinPCIRC_NOT_FOUND_MESSAGE
    "QuorlinPCIRC needs a C or C++ compiler enabled before find_package, to choose x86 or x64")
  return()
endif()

set(_quorlin_abi "")
foreach(_quorlin_lang C CXX)
  if(CMAKE_${_quorlin_lang}_COMPILER_ID STREQUAL "MSVC"
     OR CMAKE_${_quorlin_lang}_SIMULATE_ID STREQUAL "MSVC")
    set(_quorlin_abi MSVC)
  endif()
endforeach()
if(_quorlin_abi STREQUAL "" AND MINGW)
  set(_quorlin_abi GNU)
endif()
if(_quorlin_abi STREQUAL "MSVC")
  set(_quorlin_implib "${_quorlin_kit}/${_quorlin_arch}/QuorlinPCIRC.lib")
elseif(_quorlin_abi STREQUAL "GNU")
  set(_quorlin_implib "${_quorlin_kit}/${_quorlin_arch}/libQuorlinPCIRC.dll.a")
else()
  set(QuorlinPCIRC_FOUND FALSE)
  set(QuorlinPCIRC_NOT_FOUND_MESSAGE
    "QuorlinPCIRC links Windows hosts only, built with an MSVC-ABI compiler or mingw-w64")
  return()
endif()

add_library(Quorlin::PCIRC SHARED IMPORTED)
set_target_properties(Quorlin::PCIRC PROPERTIES
  IMPORTED_LOCATION "${_quorlin_kit}/${_quorlin_arch}/QuorlinPCIRC.dll"
  IMPORTED_IMPLIB "${_quorlin_implib}"
  INTERFACE_INCLUDE_DIRECTORIES "${_quorlin_kit}/include"
  INTERFACE_LINK_LIBRARIES ole32)
unset(_quorlin_kit)
unset(_quorlin_arch)
unset(_quorlin_abi)
unset(_quorlin_lang)
unset(_quorlin_implib)
