# SPDX-License-Identifier: MIT
# What keeps the Windows binaries as small as their code. With GCC for Windows:
# - each function and each datum in a section of its own, so that the linker drops every one that
#   nothing uses, unused GUIDs of the system's headers among them;
# - optimisation for size in the release configurations;
# - the terminate handler of src/runtime in every executable and DLL, in place of libstdc++'s,
#   which links the name demangler (quorlin_link_terminate_handler, called once every target is
#   defined).
# No link-time optimisation: at -Os it crashed GCC 12 while linking rckeys.
if(MINGW AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  set(QUORLIN_GCC_WINDOWS ON)
else()
  set(QUORLIN_GCC_WINDOWS OFF)
endif()
if(QUORLIN_GCC_WINDOWS)
  add_compile_options(-ffunction-sections -fdata-sections)
  add_link_options(-Wl,--gc-sections)
  # The TLS directory, which runs the thread runtime's callbacks, is kept however the C runtime
  # refers to it: newer mingw-w64 runtimes refer to _tls_used only through a tentative definition,
  # which --gc-sections does not follow. Symbols named undefined on the command line are kept.
  if(CMAKE_SIZEOF_VOID_P EQUAL 4)
    add_link_options(-Wl,-u,__tls_used)
  else()
    add_link_options(-Wl,-u,_tls_used)
  endif()
  foreach(language C CXX)
    foreach(config RELEASE RELWITHDEBINFO MINSIZEREL)
      string(REGEX REPLACE "(^| )-O[0-9s]( |$)" " -Os " CMAKE_${language}_FLAGS_${config}
        "${CMAKE_${language}_FLAGS_${config}}")
    endforeach()
  endforeach()
endif()

# Every executable, DLL and module defined in DIRECTORY and below it.
function(_quorlin_binaries directory out)
  get_property(targets DIRECTORY ${directory} PROPERTY BUILDSYSTEM_TARGETS)
  set(binaries "")
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    if(type MATCHES "^(EXECUTABLE|SHARED_LIBRARY|MODULE_LIBRARY)$")
      list(APPEND binaries ${target})
    endif()
  endforeach()
  get_property(subdirectories DIRECTORY ${directory} PROPERTY SUBDIRECTORIES)
  foreach(subdirectory IN LISTS subdirectories)
    _quorlin_binaries(${subdirectory} more)
    list(APPEND binaries ${more})
  endforeach()
  set(${out} ${binaries} PARENT_SCOPE)
endfunction()

function(quorlin_link_terminate_handler)
  if(NOT QUORLIN_GCC_WINDOWS)
    return()
  endif()
  _quorlin_binaries(${PROJECT_SOURCE_DIR} binaries)
  foreach(target IN LISTS binaries)
    set_property(TARGET ${target} APPEND PROPERTY LINK_LIBRARIES quorlin_terminate_handler)
  endforeach()
endfunction()

# The programs named, which catch no exception, take src/runtime's throwing helpers in place of
# libstdc++'s, which link the old string ABI's code for their exception types.
function(quorlin_link_failing_throws)
  if(NOT QUORLIN_GCC_WINDOWS)
    return()
  endif()
  foreach(target IN LISTS ARGN)
    set_property(TARGET ${target} APPEND PROPERTY LINK_LIBRARIES quorlin_failing_throws)
  endforeach()
endfunction()
