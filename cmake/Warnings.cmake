# SPDX-License-Identifier: MIT
# The project's warnings. They stop the build only where QUORLIN_WARNINGS_AS_ERRORS is on, as the
# project's presets (and so make test and CI) set it: a plain cmake build with a newer compiler
# that warns of something new still builds.
option(QUORLIN_WARNINGS_AS_ERRORS "Treat the project's compiler warnings as errors" OFF)
add_library(quorlin_warnings INTERFACE)
target_compile_options(quorlin_warnings INTERFACE
  $<$<COMPILE_LANG_AND_ID:CXX,GNU,Clang>:-Wall -Wextra -Wpedantic -Wshadow>
  $<$<COMPILE_LANG_AND_ID:C,GNU,Clang>:-Wall -Wextra -Wpedantic>
  $<$<AND:$<BOOL:${QUORLIN_WARNINGS_AS_ERRORS}>,$<COMPILE_LANG_AND_ID:CXX,GNU,Clang>>:-Werror>
  $<$<AND:$<BOOL:${QUORLIN_WARNINGS_AS_ERRORS}>,$<COMPILE_LANG_AND_ID:C,GNU,Clang>>:-Werror>)

# Library code throws nothing; built without exceptions, the DLL carries no exception runtime.
add_library(quorlin_no_exceptions INTERFACE)
target_compile_options(quorlin_no_exceptions INTERFACE
  $<$<COMPILE_LANG_AND_ID:CXX,GNU,Clang>:-fno-exceptions>)
