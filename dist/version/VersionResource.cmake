# SPDX-License-Identifier: MIT
# The version resource of a shipped program or filter: the binary's own .rc file, which names
# the file and describes it and includes version_info.rc, given the binary's MAJOR.MINOR.PATCH.
# FILEVERSION and PRODUCTVERSION are MAJOR,MINOR,PATCH,0. QuorlinPCIRC.dll keeps a resource of
# its own (res/QuorlinPCIRC.rc) and does not use this.
#   quorlin_version_resource(TARGET RC_FILE VERSION)
set(QUORLIN_VERSION_INFO_DIR ${CMAKE_CURRENT_LIST_DIR})
function(quorlin_version_resource target rc version)
  if(NOT WIN32)
    return()
  endif()
  if(NOT version MATCHES "^([0-9]+)\\.([0-9]+)\\.([0-9]+)$")
    message(FATAL_ERROR "${target}'s version '${version}' is not MAJOR.MINOR.PATCH")
  endif()
  foreach(part ${CMAKE_MATCH_1} ${CMAKE_MATCH_2} ${CMAKE_MATCH_3})
    if(part GREATER 65535)
      message(FATAL_ERROR "${target}'s version '${version}' has a part above 65535")
    endif()
  endforeach()
  target_sources(${target} PRIVATE ${rc})
  set_source_files_properties(${rc} PROPERTIES
    COMPILE_DEFINITIONS "QUORLIN_VERSION_MAJOR=${CMAKE_MATCH_1};QUORLIN_VERSION_MINOR=${CMAKE_MATCH_2};QUORLIN_VERSION_PATCH=${CMAKE_MATCH_3};QUORLIN_VERSION_DOTTED=${version}.0"
    INCLUDE_DIRECTORIES ${QUORLIN_VERSION_INFO_DIR}
    OBJECT_DEPENDS ${QUORLIN_VERSION_INFO_DIR}/version_info.rc)
endfunction()
