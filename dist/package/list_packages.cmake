# SPDX-License-Identifier: MIT
# Lists packages, one line each: its size and its name.
# Usage: cmake -P list_packages.cmake FILE...
math(EXPR last "${CMAKE_ARGC} - 1")
foreach(i RANGE 3 ${last})
  set(file ${CMAKE_ARGV${i}})
  if(NOT EXISTS ${file})
    message(FATAL_ERROR "${file} has not been made")
  endif()
  file(SIZE ${file} bytes)
  math(EXPR kib "(${bytes} + 1023) / 1024")
  get_filename_component(name ${file} NAME)
  string(LENGTH "${kib}" digits)
  math(EXPR padding "8 - ${digits}")
  string(REPEAT " " ${padding} pad)
  message("${pad}${kib} KiB  ${name}")
endforeach()
