add_library(quorlin_warnings INTERFACE)
target_compile_options(quorlin_warnings INTERFACE
  $<$<COMPILE_LANG_AND_ID:CXX,GNU,Clang>:-Wall -Wextra -Wpedantic -Wshadow -Werror>
  $<$<COMPILE_LANG_AND_ID:C,GNU,Clang>:-Wall -Wextra -Wpedantic -Werror>)

# Library code throws nothing; built without exceptions, the DLL carries no exception runtime.
add_library(quorlin_no_exceptions INTERFACE)
target_compile_options(quorlin_no_exceptions INTERFACE
  $<$<COMPILE_LANG_AND_ID:CXX,GNU,Clang>:-fno-exceptions>)
